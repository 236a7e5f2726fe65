#!/usr/bin/env python3
"""libQuillon.Waveprim's G.711 functions against Python's audioop, as waveprim-convert.md states them: the A-law
encoder and the four decoders give audioop's values for every 16-bit sample and every code; the mu-law encoder
gives audioop.lin2ulaw's code for every sample but 508 negative ones, where it codes -x - 1 (x = -1: 0x7f, audioop
0x7e); the code converters send 32 A-law and 44 mu-law codes elsewhere than audioop's decode-then-encode.

Usage: check_g711_audioop.py <libQuillon.Waveprim.so>. Exits 77 (skipped) where Python has no audioop (3.13 on)."""
import ctypes
import struct
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    try:
        import audioop
    except ImportError:
        print("no audioop in this Python: skipped")
        sys.exit(77)

lib = ctypes.CDLL(sys.argv[1])
N = 65536
samples = [x - 32768 for x in range(N)]
pcm = struct.pack(f"<{N}h", *samples)
codes = bytes(range(256))


def run(name, src, dst_type, n):
    dst = (dst_type * n)()
    assert getattr(lib, name)(src, dst, n) == 0, name
    return list(dst)


src16 = (ctypes.c_int16 * N)(*samples)
src8 = (ctypes.c_uint8 * 256)(*codes)
mu = run("tulsLinToMuLaw_16s8u", src16, ctypes.c_uint8, N)
alaw = run("tulsLinToALaw_16s8u", src16, ctypes.c_uint8, N)
mu_dec = run("tulsMuLawToLin_8u16s", src8, ctypes.c_int16, 256)
a_dec = run("tulsALawToLin_8u16s", src8, ctypes.c_int16, 256)
a_to_mu = run("tulsALawToMuLaw_8u", src8, ctypes.c_uint8, 256)
mu_to_a = run("tulsMuLawToALaw_8u", src8, ctypes.c_uint8, 256)

failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


check("A-law encoding of every sample is audioop.lin2alaw's", alaw == list(audioop.lin2alaw(pcm, 2)))
check("A-law decoding of every code is audioop.alaw2lin's",
      a_dec == list(struct.unpack("<256h", audioop.alaw2lin(codes, 2))))
check("mu-law decoding of every code is audioop.ulaw2lin's",
      mu_dec == list(struct.unpack("<256h", audioop.ulaw2lin(codes, 2))))
ref = audioop.lin2ulaw(pcm, 2)
differ = [samples[k] for k in range(N) if mu[k] != ref[k]]
check(f"mu-law encoding differs from audioop.lin2ulaw for 508 samples, all negative (found {len(differ)})",
      len(differ) == 508 and all(x < 0 for x in differ))
check("mu-law: -1 gives 0x7f, audioop 0x7e", mu[32767] == 0x7F and ref[32767] == 0x7E)
check("mu-law: every negative x is coded as -x - 1 with bit 7 clear",
      all(mu[x + 32768] == mu[-x - 1 + 32768] & 0x7F for x in range(-32768, 0)))
a_via = audioop.lin2ulaw(audioop.alaw2lin(codes, 2), 2)
mu_via = audioop.lin2alaw(audioop.ulaw2lin(codes, 2), 2)
check("A-law to mu-law: 32 codes elsewhere than audioop's decode-then-encode",
      sum(a_to_mu[c] != a_via[c] for c in range(256)) == 32)
check("mu-law to A-law: 44 codes elsewhere than audioop's decode-then-encode",
      sum(mu_to_a[c] != mu_via[c] for c in range(256)) == 44)
sys.exit(1 if failures else 0)
