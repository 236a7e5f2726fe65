// Bitwise logic, shifts and thresholds against VOLK (its default kernel and its AVX/AVX2 kernel) and plain loops
// compiled for this processor and for AVX2 + FMA, at 256, 4 Ki, 64 Ki and 1 Mi elements. The library runs at the
// level the machine gets; all arrays are 64-byte aligned. VOLK's max/min kernels take a second array, here filled
// with the level.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "peers/logic_peers.h"
#include "quillon/waveprim.h"
#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

namespace p = quillon::peers;

// Three arrays of n elements of up to 8 bytes: mixed-sign values near the thresholds, a level-filled array, and the
// destination.
class Arrays {
 public:
  explicit Arrays(int n) {
    // 2n + 16 floats are 8n + 64 bytes, enough for n elements of 8 bytes such as Complex32f, with
    // 16 floats to spare.
    for (auto*& q : q_) q = tulsMalloc_32f(2 * n + 16);
    // Fills 2n floats so that complex benchmarks, which read two floats per element, see set
    // values throughout. The 16 spare floats are not written.
    for (int i = 0; i < 2 * n; ++i) {
      // The remainder lies in 0 .. 200, so values span -3.0 to 3.0 in steps of 0.03. As 37 and 201
      // share no factor, 201 different values appear before the pattern repeats. It begins -3.0,
      // -1.89, -0.78, 0.33, which puts data on both sides of the thresholds in a scattered order.
      q_[0][i] = static_cast<float>((i * 37) % 201 - 100) * 0.03f;
      // Must equal the 1.0f level given to the LT and GT float thresholds, because VOLK's max and
      // min read their level from this array.
      q_[1][i] = 1.0f;
      q_[2][i] = 0.0f;
    }
  }
  // The object owns its three buffers. Pass it by reference, as Loop does: a copy would hold the
  // same pointers and free them a second time.
  ~Arrays() {
    for (auto* q : q_) tulsFree(q);
  }
  // Reinterprets the float storage without converting it, so integer kernels work on float bit
  // patterns: 1.0f in array 1 reads as 0x3F800000 through uint32_t. k must be 0, 1 or 2 and is not
  // checked.
  template <class T>
  T* get(int k) {
    return reinterpret_cast<T*>(q_[k]);
  }

 private:
  float* q_[3];
};

// bytesPerElement counts sources and destination together and affects only the reported byte rate,
// not the work done.
template <class F>
void Loop(benchmark::State& state, int bytesPerElement, F f) {
  const int n = static_cast<int>(state.range(0));
  // Allocation and filling happen before the timed loop, so the pages have been written before the
  // first measured pass.
  Arrays m(n);
  for (auto _ : state) {
    f(m, n);
    // Makes the compiler assume memory is observed after each pass, so the stores cannot be
    // dropped even though nothing reads the destination.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  // The product is formed in 64 bits. At 1 Mi elements and 12 bytes one pass already counts
  // 12582912 bytes, so an int would overflow after 171 passes.
  state.SetBytesProcessed(state.iterations() * int64_t{n} * bytesPerElement);
}

// Expands to calls chained onto the registration object, so it can only stand directly after
// BENCHMARK(...).
#define SIZES ->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)
// Defines the function BM_name and registers it. The body is pasted into a lambda that captures
// nothing, so it can use m and n but no other local variable. Commas in a body must sit inside
// parentheses, as they do in a function call, or the preprocessor would split it into extra
// arguments.
#define BENCH(name, bytes, body)                                      \
  void BM_##name(benchmark::State& s) { Loop(s, bytes, [](Arrays& m, int n) { body; }); } \
  BENCHMARK(BM_##name) SIZES;

// These shorthands name m directly and so work only inside a BENCH body. By convention below, 0 is
// the source, 1 the second operand and 2 the destination; the in-place threshold is the exception,
// reading and writing array 2.
#define U32(k) m.get<uint32_t>(k)
#define F32(k) m.get<float>(k)

// Two-vector logic (bytes: two sources and the destination)
BENCH(And_32u_Quillon, 12, tulsAnd_32u(U32(0), U32(1), U32(2), n))
BENCH(And_32u_Plain, 12, p::And32u(U32(0), U32(1), U32(2), n))
BENCH(And_32u_PlainAvx2, 12, p::And32uAvx2(U32(0), U32(1), U32(2), n))
BENCH(Or_32u_Quillon, 12, tulsOr_32u(U32(0), U32(1), U32(2), n))
BENCH(Or_32u_Plain, 12, p::Or32u(U32(0), U32(1), U32(2), n))
BENCH(Or_32u_PlainAvx2, 12, p::Or32uAvx2(U32(0), U32(1), U32(2), n))
#ifdef QUILLON_HAVE_VOLK
BENCH(And_32u_Volk, 12,
      volk_32i_x2_and_32i(m.get<int32_t>(2), m.get<int32_t>(0), m.get<int32_t>(1), static_cast<unsigned>(n)))
BENCH(And_32u_VolkAvx2, 12,
      volk_32i_x2_and_32i_manual(m.get<int32_t>(2), m.get<int32_t>(0), m.get<int32_t>(1), static_cast<unsigned>(n),
                                 "a_avx2"))
BENCH(Or_32u_Volk, 12,
      volk_32i_x2_or_32i(m.get<int32_t>(2), m.get<int32_t>(0), m.get<int32_t>(1), static_cast<unsigned>(n)))
BENCH(Or_32u_VolkAvx2, 12,
      volk_32i_x2_or_32i_manual(m.get<int32_t>(2), m.get<int32_t>(0), m.get<int32_t>(1), static_cast<unsigned>(n),
                                "a_avx2"))
#endif
BENCH(Xor_8u_Quillon, 3, tulsXor_8u(m.get<uint8_t>(0), m.get<uint8_t>(1), m.get<uint8_t>(2), n))
BENCH(Xor_8u_Plain, 3, p::Xor8u(m.get<uint8_t>(0), m.get<uint8_t>(1), m.get<uint8_t>(2), n))
BENCH(Xor_8u_PlainAvx2, 3, p::Xor8uAvx2(m.get<uint8_t>(0), m.get<uint8_t>(1), m.get<uint8_t>(2), n))

// Constant forms and shifts (bytes: source and destination)
BENCH(AndC_16u_Quillon, 4, tulsAndC_16u(m.get<uint16_t>(0), 0x0FF0, m.get<uint16_t>(2), n))
BENCH(AndC_16u_Plain, 4, p::AndC16u(m.get<uint16_t>(0), 0x0FF0, m.get<uint16_t>(2), n))
BENCH(AndC_16u_PlainAvx2, 4, p::AndC16uAvx2(m.get<uint16_t>(0), 0x0FF0, m.get<uint16_t>(2), n))
BENCH(LShiftC_16s_Quillon, 4, tulsLShiftC_16s(m.get<int16_t>(0), 3, m.get<int16_t>(2), n))
BENCH(LShiftC_16s_Plain, 4, p::LShiftC16s(m.get<int16_t>(0), 3, m.get<int16_t>(2), n))
BENCH(LShiftC_16s_PlainAvx2, 4, p::LShiftC16sAvx2(m.get<int16_t>(0), 3, m.get<int16_t>(2), n))
BENCH(RShiftC_32s_Quillon, 8, tulsRShiftC_32s(m.get<int32_t>(0), 5, m.get<int32_t>(2), n))
BENCH(RShiftC_32s_Plain, 8, p::RShiftC32s(m.get<int32_t>(0), 5, m.get<int32_t>(2), n))
BENCH(RShiftC_32s_PlainAvx2, 8, p::RShiftC32sAvx2(m.get<int32_t>(0), 5, m.get<int32_t>(2), n))

// Thresholds
BENCH(Threshold_GT_16s_Quillon, 4, tulsThreshold_GT_16s(m.get<int16_t>(0), m.get<int16_t>(2), n, 7))
BENCH(Threshold_GT_16s_Plain, 4, p::ThresholdGT16s(m.get<int16_t>(0), m.get<int16_t>(2), n, 7))
BENCH(Threshold_GT_16s_PlainAvx2, 4, p::ThresholdGT16sAvx2(m.get<int16_t>(0), m.get<int16_t>(2), n, 7))
BENCH(Threshold_LT_32f_Quillon, 8, tulsThreshold_LT_32f(F32(0), F32(2), n, 1.0f))
BENCH(Threshold_LT_32f_QuillonInPlace, 8, tulsThreshold_LT_32f_I(F32(2), n, 1.0f))
BENCH(Threshold_LT_32f_Plain, 8, p::ThresholdLT32f(F32(0), F32(2), n, 1.0f))
BENCH(Threshold_LT_32f_PlainAvx2, 8, p::ThresholdLT32fAvx2(F32(0), F32(2), n, 1.0f))
BENCH(Threshold_GT_32f_Quillon, 8, tulsThreshold_GT_32f(F32(0), F32(2), n, 1.0f))
BENCH(Threshold_GT_32f_Plain, 8, p::ThresholdGT32f(F32(0), F32(2), n, 1.0f))
BENCH(Threshold_GT_32f_PlainAvx2, 8, p::ThresholdGT32fAvx2(F32(0), F32(2), n, 1.0f))
#ifdef QUILLON_HAVE_VOLK
BENCH(Threshold_LT_32f_VolkMax, 8, volk_32f_x2_max_32f(F32(2), F32(0), F32(1), static_cast<unsigned>(n)))
BENCH(Threshold_LT_32f_VolkMaxAvx, 8,
      volk_32f_x2_max_32f_manual(F32(2), F32(0), F32(1), static_cast<unsigned>(n), "a_avx"))
BENCH(Threshold_GT_32f_VolkMin, 8, volk_32f_x2_min_32f(F32(2), F32(0), F32(1), static_cast<unsigned>(n)))
BENCH(Threshold_GT_32f_VolkMinAvx, 8,
      volk_32f_x2_min_32f_manual(F32(2), F32(0), F32(1), static_cast<unsigned>(n), "a_avx"))
#endif
BENCH(LTValGTVal_32f_Quillon, 8, tulsThreshold_LTValGTVal_32f(F32(0), F32(2), n, -1, -2, 1, 2))
BENCH(LTValGTVal_32f_Plain, 8, p::LTValGTVal32f(F32(0), F32(2), n, -1, -2, 1, 2))
BENCH(LTValGTVal_32f_PlainAvx2, 8, p::LTValGTVal32fAvx2(F32(0), F32(2), n, -1, -2, 1, 2))
BENCH(GTAbs_32f_Quillon, 8, tulsThreshold_GTAbs_32f(F32(0), F32(2), n, 1.0f))
BENCH(GTAbs_32f_Plain, 8, p::GTAbs32f(F32(0), F32(2), n, 1.0f))
BENCH(GTAbs_32f_PlainAvx2, 8, p::GTAbs32fAvx2(F32(0), F32(2), n, 1.0f))
BENCH(Threshold_GT_32fc_Quillon, 16,
      tulsThreshold_GT_32fc(m.get<Complex32f>(0), m.get<Complex32f>(2), n, 1.0f))
BENCH(Threshold_GT_32fc_Plain, 16, p::ThresholdGT32fc(F32(0), F32(2), n, 1.0f))
BENCH(Threshold_GT_32fc_PlainAvx2, 16, p::ThresholdGT32fcAvx2(F32(0), F32(2), n, 1.0f))
BENCH(LTInv_32f_Quillon, 8, tulsThreshold_LTInv_32f(F32(0), F32(2), n, 0.5f))
BENCH(LTInv_32f_Plain, 8, p::LTInv32f(F32(0), F32(2), n, 0.5f))
BENCH(LTInv_32f_PlainAvx2, 8, p::LTInv32fAvx2(F32(0), F32(2), n, 0.5f))
BENCH(LTInv_32fc_Quillon, 16, tulsThreshold_LTInv_32fc(m.get<Complex32f>(0), m.get<Complex32f>(2), n, 0.5f))
BENCH(LTInv_32fc_Plain, 16, p::LTInv32fc(F32(0), F32(2), n, 0.5f))
BENCH(LTInv_32fc_PlainAvx2, 16, p::LTInv32fcAvx2(F32(0), F32(2), n, 0.5f))

}  // namespace
