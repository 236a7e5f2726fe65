#!/usr/bin/env python3
"""Prints the tangent tables of the extended real tangent (vecmath/complex/common/cplx_real.cpp): for
theta_k = k pi/64, k = 0..16, the rows T1 = tan + cot, T2 = -cot and T3 = tan, each as {hi, lo} with hi rounded to
24 significant bits and lo the rest rounded to double (so hi + lo is within 2^-77 of the value); row 0 holds zeros.
Negative k use the negated rows (all three are odd in k).
    python3 tools/gen_tan80_tables.py
"""
import mpmath as mp

mp.mp.prec = 300


def split(v):
    if v == 0:
        return 0.0, 0.0
    e = mp.floor(mp.log(abs(v), 2))
    q = mp.mpf(2) ** (e - 23)
    hi = mp.nint(v / q) * q
    return float(hi), float(v - hi)


def row(v):
    hi, lo = split(v)
    assert abs(mp.mpf(hi) + mp.mpf(lo) - v) <= abs(v) * mp.mpf(2) ** -77
    return '{%s, %s}' % (hi.hex(), lo.hex())


def main():
    t1, t2, t3 = [], [], []
    for k in range(17):
        if k == 0:
            t1.append('{0.0, 0.0}'); t2.append('{0.0, 0.0}'); t3.append('{0.0, 0.0}')
            continue
        t = mp.tan(k * mp.pi / 64)
        t1.append(row(t + 1 / t)); t2.append(row(-1 / t)); t3.append(row(t))
    for name, rows in (('kTanT1', t1), ('kTanT2', t2), ('kTanT3', t3)):
        print('constexpr double %s[17][2] = {' % name)
        for r in rows:
            print('    %s,' % r)
        print('};')


if __name__ == '__main__':
    main()
