// FFT specs: sizes, construction at any address, release, work sizes, allocation failures and the tables.
#include <cstring>
#include <string>

#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// Checks what the FFT spec functions promise a caller: the byte counts they report, the order of
// their argument checks, where a spec is placed in caller memory, who releases it, and the
// contents of the tables it holds. The FftSpec tests loop over the copies of the level under test,
// and most follow a caller's path of size, init, buffer query, transform and free. The FftTables
// tests take no level and call the table builders and InitSpec directly, naming the copy. Expected
// sizes are literals, so a change in layout or padding shows up here first.
class FftSpec : public LevelTest {};

// Byte counts in the order of the size functions' three outputs.
struct Sizes {
  int spec, init, work;
};
// The columns are read as by[c.copy], so their order must stay that of the copy enumeration.
struct WorkedValue {
  bool real;
  int order;
  Sizes by[fft::kCopyCount];  // MX, M7, U8, Y8, E9, L9, U8B
};

// Non-zero work sizes include 64 bytes for alignment: complex order 11 gives 2048 points * 8 + 64
// = 16448, real order 13 gives 8192 floats * 4 + 64 = 32832. The smallest spec, 208, is the
// 144-byte header plus 64.
const WorkedValue kWorked[] = {
    {false, 6, {{960, 0, 0}, {960, 0, 576}, {960, 0, 576}, {960, 0, 576}, {208, 0, 0}, {208, 0, 0}, {960, 0, 576}}},
    {false, 11,
     {{14720, 2176, 0}, {18816, 2176, 16448}, {18816, 2176, 16448}, {18816, 2176, 16448}, {18816, 2176, 16448},
      {18816, 2176, 16448}, {18816, 2176, 16448}}},
    {false, 13,
     {{76480, 9408, 1088}, {74112, 8320, 65600}, {74112, 8320, 65600}, {74112, 8320, 65600}, {74112, 8320, 65600},
      {74112, 8320, 65600}, {74112, 8320, 65600}}},
    {false, 17,
     {{1186240, 139712, 8256}, {721280, 131200, 65600}, {591744, 131200, 65600}, {1180032, 131200, 1048640},
      {1180032, 131200, 1048640}, {1180032, 131200, 1048640}, {1180032, 131200, 1048640}}},
    {true, 5, {{208, 0, 0}, {384, 0, 0}, {384, 0, 0}, {384, 0, 0}, {384, 0, 0}, {384, 0, 0}, {384, 0, 0}}},
    {true, 6, {{512, 0, 0}, {512, 0, 0}, {512, 0, 0}, {512, 0, 0}, {512, 0, 0}, {512, 0, 0}, {512, 0, 0}}},
    {true, 7,
     {{1472, 0, 0}, {1472, 0, 576}, {1472, 0, 576}, {1472, 0, 576}, {768, 0, 0}, {768, 0, 0}, {1472, 0, 576}}},
    {true, 13,
     {{53632, 8320, 0}, {70016, 8320, 32832}, {70016, 8320, 32832}, {70016, 8320, 32832}, {70016, 8320, 32832},
      {70016, 8320, 32832}, {70016, 8320, 32832}}},
    {true, 20,
     {{4751808, 1082560, 32832}, {2904448, 1048704, 262208}, {2186624, 1048704, 131136}, {6558592, 1048704, 262208},
      {2384768, 1048704, 262208}, {2384768, 1048704, 262208}, {2384768, 1048704, 262208}}},
};

TEST_P(FftSpec, SizesOfTheWorkedCases) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (const WorkedValue& w : kWorked) {
      // Starting at -1 tells a reported 0 from an output that was not written.
      int s = -1, i = -1, k = -1;
      ASSERT_EQ((w.real ? c.sizeR : c.sizeC)(w.order, 4, 0, &s, &i, &k), tulStsNoErr);
      const Sizes& want = w.by[c.copy];
      EXPECT_EQ(s, want.spec) << c.name << (w.real ? " real " : " complex ") << w.order;
      EXPECT_EQ(i, want.init) << c.name << (w.real ? " real " : " complex ") << w.order;
      EXPECT_EQ(k, want.work) << c.name << (w.real ? " real " : " complex ") << w.order;
    }
    int s, i, k;
    // Through order 4 a spec is the header and its alignment slack alone, 144 + 64 = 208, for
    // complex and real alike.
    for (int order = 0; order <= 4; ++order) {
      for (GetSizeFn f : {c.sizeC, c.sizeR}) {
        ASSERT_EQ(f(order, 8, 0, &s, &i, &k), tulStsNoErr);
        EXPECT_EQ(s, 208);
        EXPECT_EQ(i + k, 0);
      }
    }
    // Real orders through 10 need no init buffer, also with another flag and a non-zero hint.
    for (int order = 0; order <= 10; ++order) {
      ASSERT_EQ(c.sizeR(order, 1, 7, &s, &i, &k), tulStsNoErr);
      EXPECT_EQ(i, 0);
    }
    if (c.copy == fft::kCopyU8) {  // the two-level split tables make the larger order smaller
      ASSERT_EQ(c.sizeR(17, 2, 0, &s, &i, &k), tulStsNoErr);
      EXPECT_EQ(s, 885120);
      ASSERT_EQ(c.sizeR(18, 2, 0, &s, &i, &k), tulStsNoErr);
      EXPECT_EQ(s, 609152);
    }
    // Order 28 is the largest real order this copy accepts; its size fills a little over half of
    // the int range.
    if (c.copy == fft::kCopyMX) {
      ASSERT_EQ(c.sizeR(28, 2, 0, &s, &i, &k), tulStsNoErr);
      EXPECT_EQ(s, 1210087936);
    }
  }
}

TEST_P(FftSpec, SizeArgumentChecks) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    int s = 5, i = 6, k = 7;
    // The order is checked before the pointers: an order out of range wins even when all three
    // outputs are null.
    EXPECT_EQ(c.sizeC(31, 1, 0, nullptr, nullptr, nullptr), tulStsFftOrderErr);
    EXPECT_EQ(c.sizeR(-1, 1, 0, nullptr, nullptr, nullptr), tulStsFftOrderErr);
    EXPECT_EQ(c.sizeC(3, 1, 0, &s, nullptr, &k), tulStsNullPtrErr);
    // The flag check comes before the copy's own limit. Real order 29 is too large for MX, yet the
    // bad flag 3 is what gets reported.
    EXPECT_EQ(c.sizeR(29, 3, 0, &s, &i, &k), tulStsFftFlagErr);
    EXPECT_EQ(c.sizeC(30, 1, 0, &s, &i, &k), tulStsFftOrderErr);
    EXPECT_EQ(c.sizeR(30, 1, 0, &s, &i, &k), tulStsFftOrderErr);
    // MX stops one order earlier than the other copies, at complex 27 and real 28.
    const bool mx = c.copy == fft::kCopyMX;
    EXPECT_EQ(c.sizeC(28, 1, 0, &s, &i, &k), mx ? tulStsFftOrderErr : tulStsNoErr);
    EXPECT_EQ(c.sizeR(29, 1, 0, &s, &i, &k), mx ? tulStsFftOrderErr : tulStsNoErr);
    if (mx) {
      // For MX each call so far has failed, so 5 + 6 + 7 = 18 must still stand. The other copies
      // have had successful calls by now.
      EXPECT_EQ(s + i + k, 18) << "nothing written on error";
    }
    EXPECT_EQ(c.sizeC(27, 1, 0, &s, &i, &k), tulStsNoErr);
  }
}

// A spec built at every start offset in a block of exactly the reported size, with guard bytes around the block
// and the init buffer, transforms correctly and leaves the guards alone.
TEST_P(FftSpec, BuiltAtEveryOffset) {
  constexpr uint8_t kGuard = 0xA5;
  for (const FftCopy& c : CopiesOfLevel(level())) {
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    for (bool real : {false, true}) {
      // The plan's limits count complex orders; real data needs one order more to get past the
      // same limit.
      const int shift = real ? 1 : 0;
      // One order for each way of building: a small one, the first past the codelets, 11 as the
      // first that needs an init buffer, and the first past the medium range.
      for (int order : {3, plan.codeletMax + 1 + shift, 11, plan.mediumMax + 1 + shift}) {
        if (order > 14 && LightSweep()) continue;
        int specBytes, initBytes, workBytes;
        ASSERT_EQ((real ? c.sizeR : c.sizeC)(order, 2, 0, &specBytes, &initBytes, &workBytes), tulStsNoErr);
        // A step of 21 visits offsets 0, 21, 42 and 63, so the large orders still see both ends of
        // the range.
        const int step = order > 12 ? 21 : SweepStride(7);
        for (int off = 0; off < 64; off += step) {
          // The 192 extra bytes are 64 guards in front, up to 63 of offset and at least 65 guards
          // behind.
          std::vector<uint8_t> block(specBytes + 192, kGuard), init(initBytes + 192, kGuard);
          uint8_t* start = block.data() + 64 + off;
          // The init buffer's offset runs against the block's, 63 when off is 0, so the two rarely
          // share an alignment. A reported size of 0 is passed as null.
          uint8_t* initStart = initBytes ? init.data() + 64 + (63 - off) : nullptr;
          void* spec = nullptr;
          ASSERT_EQ((real ? c.initR : c.initC)(&spec, order, 2, 0, start, initStart), tulStsNoErr);
          EXPECT_EQ(reinterpret_cast<uintptr_t>(spec) % 64, 0u);
          // Rounding up to a 64-byte boundary skips at most 63 bytes, which the slack in the
          // reported size has to cover.
          EXPECT_LT(static_cast<uint8_t*>(spec) - start, 64);
          for (int i = 0; i < 64 + off; ++i) ASSERT_EQ(block[i], kGuard) << c.name << " " << order;
          for (size_t i = 64 + off + specBytes; i < block.size(); ++i) ASSERT_EQ(block[i], kGuard) << c.name << " " << order;
          if (initBytes) {
            for (int i = 0; i < 64 + 63 - off; ++i) ASSERT_EQ(init[i], kGuard);
            for (size_t i = 64 + 63 - off + initBytes; i < init.size(); ++i) ASSERT_EQ(init[i], kGuard);
            std::fill(init.begin(), init.end(), 0xEE);  // the spec keeps nothing in the init buffer
          }
          int buf = -1;
          ASSERT_EQ((real ? c.bufR : c.bufC)(spec, &buf), tulStsNoErr);
          // The spec must report the same work size as the size function did, since callers may
          // allocate from either.
          EXPECT_EQ(buf, workBytes);
          const int n = 1 << order, floats = real ? n : 2 * n;
          std::vector<float> x(floats), y(floats);
          // Whole numbers from -5 to 5: i = 1 gives 37 % 11 = 4, so -1.
          for (int i = 0; i < floats; ++i) x[i] = static_cast<float>((i * 37) % 11) - 5.0f;
          // The start is shifted by 3 bytes, so the transform has to do its own aligning within
          // the reported size.
          std::vector<uint8_t> work(workBytes + 3);
          uint8_t* w = workBytes ? work.data() + 3 : nullptr;
          if (real) {
            // Forward runs out of place and inverse in place, which covers both uses of the
            // pointers. Flag 2 scales the inverse by 1/N, so the round trip returns x itself.
            ASSERT_EQ(c.fwdPerm(x.data(), y.data(), spec, w), tulStsNoErr);
            ASSERT_EQ(c.invPerm(y.data(), y.data(), spec, w), tulStsNoErr);
          } else {
            ASSERT_EQ(c.fwdC(reinterpret_cast<Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), spec, w),
                      tulStsNoErr);
            ASSERT_EQ(c.invC(reinterpret_cast<Complex32f*>(y.data()), reinterpret_cast<Complex32f*>(y.data()), spec, w),
                      tulStsNoErr);
          }
          // The tolerance grows with the number of passes: order 11 allows 2e-5 * 12 = 2.4e-4.
          for (int i = 0; i < floats; ++i) ASSERT_NEAR(y[i], x[i], 2e-5f * (order + 1)) << c.name << " " << order;
          // Checked again because the transforms, too, must not write behind the spec.
          for (size_t i = 64 + off + specBytes; i < block.size(); ++i) ASSERT_EQ(block[i], kGuard);
        }
      }
    }
  }
}

TEST_P(FftSpec, InitChecksAndFlags) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    std::vector<uint8_t> block(40000, 0x11);
    // A recognisable non-null value, so that a failing init that touches the caller's pointer is
    // noticed.
    void* spec = &block;
    EXPECT_EQ(c.initC(nullptr, 3, 1, 0, block.data(), nullptr), tulStsNullPtrErr);
    EXPECT_EQ(c.initC(&spec, -1, 1, 0, block.data(), nullptr), tulStsFftOrderErr);
    EXPECT_EQ(c.initR(&spec, 30, 1, 0, block.data(), nullptr), tulStsFftOrderErr);
    EXPECT_EQ(c.initC(&spec, 3, 1, 0, nullptr, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(spec, &block);
    // This is where init puts the header in this block. Working it out here lets the test read the
    // header after a failure, when spec has not been set.
    const fft::f32::SpecHeader* h = reinterpret_cast<const fft::f32::SpecHeader*>(fft::Align64(block.data()));
    // A bad flag leaves the identification word 0.
    EXPECT_EQ(c.initR(&spec, 3, 3, 0, block.data(), nullptr), tulStsFftFlagErr);
    EXPECT_EQ(h->id, 0);
    // The order is already stored when the flag is refused, so a failed init does change the
    // block; only the id marks it as unusable.
    EXPECT_EQ(h->order, 3);
    EXPECT_EQ(spec, &block);
    // A missing init buffer above order 10 fails without leaving a valid-looking spec behind.
    for (auto init : {c.initC, c.initR}) {
      // Filling the block again makes the id non-zero, so the 0 found below must come from this
      // call.
      std::memset(block.data(), 0x11, block.size());
      EXPECT_EQ(init(&spec, 11, 1, 0, block.data(), nullptr), tulStsNullPtrErr);
      EXPECT_EQ(spec, &block);
      EXPECT_EQ(h->id, 0);
      int buf;
      EXPECT_EQ(c.bufC(h, &buf), tulStsContextMatchErr);
      EXPECT_EQ(c.bufR(h, &buf), tulStsContextMatchErr);
    }
    // Order 3 needs no init buffer and no work buffer.
    ASSERT_EQ(c.initC(&spec, 3, 8, 0, block.data(), nullptr), tulStsNoErr);
    // The id tells the kinds apart: 4 for complex, 6 for real.
    EXPECT_EQ(h->id, 4);
    EXPECT_EQ(h->workBytes, 0);
    EXPECT_EQ(h->bitRev, nullptr);
    // Flags and factors.
    struct FlagCase {
      // The expected fwdScaled and invScaled, then the expected factor.
      int flag, order, fwd, inv;
      float factor;
    };
    // Flag 1 scales the forward transform by 1/N (order 5: 2^-5), flag 2 the inverse. Flag 4
    // scales both by 1/sqrt(N), 0.7071 at order 1. Flag 8 scales neither and leaves the factor 0.
    const FlagCase flags[] = {{1, 5, 1, 0, 0x1p-5f}, {2, 9, 0, 1, 0x1p-9f}, {4, 1, 1, 1, 0.70710677f},
                              {4, 3, 1, 1, static_cast<float>(1 / std::sqrt(8.0))}, {8, 6, 0, 0, 0.0f}};
    for (const FlagCase& f : flags) {
      ASSERT_EQ(c.initR(&spec, f.order, f.flag, 7, block.data(), nullptr), tulStsNoErr);
      EXPECT_EQ(h->id, 6);
      EXPECT_EQ(h->fwdScaled, f.fwd);
      EXPECT_EQ(h->invScaled, f.inv);
      EXPECT_EQ(h->factor, f.factor) << f.flag << " " << f.order;
      EXPECT_EQ(h->hint, 7);
      EXPECT_EQ(h->allocated, 0);
    }
    // Free of a spec in caller memory only clears the identification word; a second Free is refused.
    EXPECT_EQ(c.freeR(spec), tulStsNoErr);
    EXPECT_EQ(c.freeR(spec), tulStsContextMatchErr);
    EXPECT_EQ(c.freeC(nullptr), tulStsNullPtrErr);
    ASSERT_EQ(c.initC(&spec, 8, 2, 0, block.data(), nullptr), tulStsNoErr);
    int buf = -1;
    // A complex spec is refused by the real functions through its id.
    EXPECT_EQ(c.bufR(spec, &buf), tulStsContextMatchErr);
    EXPECT_EQ(c.bufC(spec, nullptr), tulStsNullPtrErr);
    ASSERT_EQ(c.bufC(spec, &buf), tulStsNoErr);
    // 256 points * 8 + 64 = 2112; MX works at this order without a buffer.
    EXPECT_EQ(buf, c.copy == fft::kCopyMX ? 0 : 2112);
    // The refused call must leave the spec intact, or the matching free after it would fail as
    // well.
    EXPECT_EQ(c.freeR(spec), tulStsContextMatchErr);
    EXPECT_EQ(c.freeC(spec), tulStsNoErr);
  }
}

TEST_P(FftSpec, InitAllocAndAllocationFailures) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (bool real : {false, true}) {
      InitAllocFn alloc = real ? c.allocR : c.allocC;
      FreeFn release = real ? c.freeR : c.freeC;
      // Some copies have no allocating init.
      if (!alloc) continue;
      void* spec = nullptr;
      EXPECT_EQ(alloc(nullptr, 4, 1, 0), tulStsNullPtrErr);
      EXPECT_EQ(alloc(&spec, 4, 5, 0), tulStsFftFlagErr);
      EXPECT_EQ(alloc(&spec, 31, 1, 0), tulStsFftOrderErr);
      EXPECT_EQ(spec, nullptr);
      for (int order : {10, 11}) {
        // The spec block, then the init buffer (order 11 only) fail.
        for (int fail = 0; fail < (order > 10 ? 2 : 1); ++fail) {
          // The argument is the number of allocations that still succeed: 0 fails the spec block,
          // 1 the init buffer. -1 turns the failures off.
          fft::SetAllocFailAfter(fail);
          EXPECT_EQ(alloc(&spec, order, 1, 0), tulStsMemAllocErr) << c.name << " " << order << " " << fail;
          fft::SetAllocFailAfter(-1);
          EXPECT_EQ(spec, nullptr);
        }
        ASSERT_EQ(alloc(&spec, order, 1, 0), tulStsNoErr);
        const fft::f32::SpecHeader* h = static_cast<const fft::f32::SpecHeader*>(spec);
        EXPECT_EQ(h->allocated, 1);
        // The allocated block is itself aligned, so the header sits at its very start and rawBlock
        // equals the spec pointer.
        EXPECT_EQ(static_cast<void*>(h->rawBlock), spec);
        // A transform that must allocate its work buffer and cannot: -9, nothing written.
        const int n = 1 << order, floats = real ? n : 2 * n;
        std::vector<float> x(floats, 1.0f), y(floats, 3.0f);
        // Specs that need no work buffer, such as complex order 11 of MX, never reach this
        // allocation and are left out.
        if (h->workBytes > 0) {
          fft::SetAllocFailAfter(0);
          const StatusCode st = real ? c.fwdPack(x.data(), y.data(), spec, nullptr)
                                     : c.fwdC(reinterpret_cast<Complex32f*>(x.data()),
                                              reinterpret_cast<Complex32f*>(y.data()), spec, nullptr);
          fft::SetAllocFailAfter(-1);
          EXPECT_EQ(st, tulStsMemAllocErr);
          for (float v : y) ASSERT_EQ(v, 3.0f);
        }
        EXPECT_EQ(release(spec), tulStsNoErr);
        // The next order's failure checks expect a null pointer again.
        spec = nullptr;
      }
    }
  }
}

TEST(FftTables, SineAndBitReversal) {
  // Entry i is sin(2 pi i / 1024), so 128 is an eighth turn and 256 the quarter.
  EXPECT_EQ(fft::f32::kSinTable1024[128], 0.70710677f);
  EXPECT_EQ(fft::f32::kSinTable1024[256], 1.0f);
  EXPECT_EQ(fft::f32::kSinTable1024[0], 0.0f);
  std::vector<float> s11buf(700);
  float* s11 = fft::Align64(s11buf.data());
  // Order 11 has 513 entries, 0 through the quarter, rounded up to whole 64-byte lines: 528
  // floats. The return value is where the next table may start.
  EXPECT_EQ(fft::f32::BuildSinTable(11, s11), s11 + 528);
  EXPECT_EQ(s11[512], 1.0f);
  for (int i = 0; i <= 512; ++i) {
    const double exact = std::sin(2 * 3.14159265358979323846 * i / 2048);
    // The bound is 2^-24 above one half, which is the float spacing there, and 2^-25 for smaller
    // values.
    EXPECT_LE(std::fabs(s11[i] - exact), std::ldexp(1.0, -24) * (exact > 0.5 ? 1 : 0.5) + 1e-12) << i;
    // Each even entry is an angle of the 1024-point table and must match it exactly.
    if (i % 2 == 0) {
      EXPECT_EQ(s11[i], fft::f32::kSinTable1024[i / 2]) << i;
    }
  }
  // Builds into a prefilled buffer and returns the first N/4 + 1 words, the length of these
  // tables.
  auto table = [](int32_t* (*build)(int, int32_t*), int n) {
    std::vector<int32_t> t(4096, -7);
    build(n, t.data());
    return std::vector<int32_t>(t.begin(), t.begin() + (1 << n) / 4 + 1);
  };
  // Groups of four positions are swapped. Order 4 has two-bit group numbers: 1 and 2 change
  // places, stored times 4 as the pair 4, 8, and a 0 ends the pairs. Then come the groups that
  // stay put, here 3 as 12, down to group 0, whose 0 ends the list.
  EXPECT_EQ(table(fft::BuildBitRevSwapList, 4), (std::vector<int32_t>{4, 8, 0, 12, 0}));
  EXPECT_EQ(table(fft::BuildBitRevSwapList, 5), (std::vector<int32_t>{4, 16, 12, 24, 0, 28, 20, 8, 0}));
  EXPECT_EQ(table(fft::BuildBitRevSwapList, 6),
            (std::vector<int32_t>{4, 32, 8, 16, 12, 48, 20, 40, 28, 56, 44, 52, 0, 60, 36, 24, 0}));
  // Word i is twice the reversed i: at order 4 the two-bit reversals 0, 2, 1, 3 give 0, 4, 2, 6. A
  // 0 closes the table.
  EXPECT_EQ(table(fft::BuildBitRevIndexTable, 4), (std::vector<int32_t>{0, 4, 2, 6, 0}));
  EXPECT_EQ(table(fft::BuildBitRevIndexTable, 5), (std::vector<int32_t>{0, 8, 4, 12, 2, 10, 6, 14, 0}));
  std::vector<int32_t> two(2000, -1);
  fft::BuildBitRevTwoLevel(14, 6, two.data());
  // Four words of 64 times the two-bit reversal come first, then the plain swap list of order 12,
  // 4096 / 4 + 1 = 1025 words.
  EXPECT_EQ(std::vector<int32_t>(two.begin(), two.begin() + 4), (std::vector<int32_t>{0, 128, 64, 192}));
  std::vector<int32_t> swap12(1100);
  fft::BuildBitRevSwapList(12, swap12.data());
  EXPECT_TRUE(std::equal(swap12.begin(), swap12.begin() + 1025, two.begin() + 4));
}

TEST(FftTables, SplitAndRadixTwiddles) {
  const float* s = fft::f32::kSinTable1024;
  std::vector<float> tbuf(4200, -9.0f);
  float* t = fft::Align64(tbuf.data());
  fft::f32::BuildSplitFwd(fft::kCopyMX, 6, s, 10, t);
  // Entry k = 0 of the forward table: half the cosine is 0.5, and 0.5 minus half the sine is 0.5.
  EXPECT_EQ(t[0], 0.5f);
  EXPECT_EQ(t[1], 0.5f);
  EXPECT_EQ(t[32], -9.0f);  // 16 entries
  fft::f32::BuildSplitInv(fft::kCopyMX, 6, s, 10, t);
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[1], 0.0f);
  // EXPECT_EQ takes -0 and +0 as equal, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(t[1]));
  // M7 real order 5: two blocks of four k, real parts then imaginary parts, k = 2, 1, 4, 3.
  fft::f32::BuildSplitFwd(fft::kCopyM7, 5, s, 10, t);
  const int ks[4] = {2, 1, 4, 3};
  for (int i = 0; i < 4; ++i) {
    // The sine table serves as a cosine table when read back from the quarter: for k = 2, s[192] =
    // cos(2 pi 2/32) = 0.92388, halved 0.46194.
    EXPECT_EQ(t[i], 0.5f * s[32 * (8 - ks[i])]);
    // For k = 2 this is 0.5 - 0.5 * 0.38268 = 0.30866, computed in double and rounded once.
    EXPECT_EQ(t[4 + i], static_cast<float>(0.5 - 0.5 * s[32 * ks[i]]));
  }
  // The second block holds k = 6, 5, 8, 7, so k = 8 is its third place, with the imaginary part
  // four floats on.
  EXPECT_EQ(t[8 + 2], 0.0f);  // k = 8 (Q): (0, 0)
  EXPECT_EQ(t[12 + 2], 0.0f);
  fft::f32::BuildSplitInv(fft::kCopyY8, 5, s, 10, t);
  EXPECT_EQ(t[0], s[32 * 6]);  // entry for k = 2 first
  EXPECT_EQ(t[2], s[32 * 7]);  // then k = 1
  EXPECT_EQ(t[12], 0.0f);      // k = 8 stored before k = 7: (0, -1)
  EXPECT_EQ(t[13], -1.0f);
  // A full table has N/4 entries: 2^20 / 4 = 262144. U8 at order 18 stores two small levels
  // instead of 65536 entries.
  EXPECT_EQ(fft::f32::SplitEntries(fft::kCopyY8, 20), 262144);
  EXPECT_EQ(fft::f32::SplitEntries(fft::kCopyU8, 18), 1024 + 64);
  // MX radix table of order 5: 9 triples, the last one w^8, w^16, w^24 of 32 points.
  std::fill(t, t + 4096, -9.0f);
  uint8_t* end = fft::f32::BuildRadixTwiddles(fft::kCopyMX, 5, s, 10, reinterpret_cast<uint8_t*>(t));
  // Nine triples of complex floats take 216 bytes, and the end is rounded up to 256.
  EXPECT_EQ(end, reinterpret_cast<uint8_t*>(t) + 256);
  const float last[6] = {0.0f, -1.0f, -1.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[48 + i], last[i]) << i;
  // The padding behind the last triple is skipped, not filled.
  EXPECT_EQ(t[54], -9.0f);
  // SIMD tables: every section starts with w^0 = (1, +0); E9 order 11 is 4, 8, 4, 4 with groups of 4 then 8.
  std::fill(t, t + 4096, -9.0f);
  fft::f32::BuildRadixTwiddles(fft::kCopyE9, 8, s, 10, reinterpret_cast<uint8_t*>(t));
  // Real and imaginary parts are stored in groups: four apart in the first section, eight apart in
  // the second.
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[4], 0.0f);
  EXPECT_EQ(t[24], 1.0f);  // second section (span 64), after 12 values of the first
  EXPECT_EQ(t[32], 0.0f);
  EXPECT_EQ(t[2048], -9.0f);
  // The radices leave out the first radix-4 pass, so their bits add up to k - 2: for k = 7, "84"
  // is 3 + 2 = 5.
  const struct {
    fft::Copy copy;
    int k;
    const char* radices;
  } plans[] = {{fft::kCopyM7, 7, "84"},    {fft::kCopyM7, 8, "444"},   {fft::kCopyM7, 12, "4884"},
               {fft::kCopyM7, 17, "488844"}, {fft::kCopyU8, 8, "88"},   {fft::kCopyU8B, 18, "448888"},
               {fft::kCopyE9, 11, "4844"}, {fft::kCopyL9, 13, "48444"}, {fft::kCopyE9, 10, "488"}};
  for (const auto& p : plans) {
    int r[16];
    const int count = fft::f32::StageRadices(p.copy, p.k, r);
    std::string got;
    for (int i = 0; i < count; ++i) got += static_cast<char>('0' + r[i]);
    EXPECT_EQ(got, p.radices) << p.copy << " " << p.k;
  }
}

TEST(FftTables, LargeOrderFields) {
  struct Case {
    fft::Copy copy;
    int order, work;
    // Whether the spec has block twiddles.
    bool block;
  };
  const Case cases[] = {{fft::kCopyMX, 11, 0, true},       {fft::kCopyMX, 13, 1024, false},
                        {fft::kCopyM7, 17, 65536, false},  {fft::kCopyU8, 16, 32768, false},
                        {fft::kCopyE9, 19, 262144, false}, {fft::kCopyMX, 21, 32768, true}};
  for (const Case& k : cases) {
    if (LightSweep() && k.order > 17) continue;
    int32_t s, i, w;
    ASSERT_EQ(fft::f32::GetSizeComplex(k.copy, k.order, 8, &s, &i, &w), tulStsNoErr);
    std::vector<uint8_t> block(s), init(i);
    void* spec;
    ASSERT_EQ(fft::f32::InitSpec(k.copy, false, &spec, k.order, 8, 0, block.data(), init.data()), tulStsNoErr);
    const fft::f32::SpecHeader* h = static_cast<const fft::f32::SpecHeader*>(spec);
    EXPECT_EQ(h->workBytes, k.work) << k.copy << " " << k.order;
    // The header holds the net work size; the size function adds 64 for alignment, but a size of 0
    // stays 0.
    EXPECT_EQ(w, k.work ? k.work + 64 : 0);
    EXPECT_EQ(h->blockTwiddles != nullptr, k.block);
    EXPECT_EQ(h->crossBlockTwiddles, nullptr);
    EXPECT_EQ(h->stageTwiddles[2], nullptr);
    EXPECT_EQ(h->columnTwiddles[2], nullptr);
    // The bit reversal table follows directly after the 144-byte header.
    EXPECT_EQ(h->bitRev, reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(h) + 144));
    // Among these cases only MX above order 12 has column twiddles.
    EXPECT_EQ(h->columnTwiddles[0] != nullptr, k.copy == fft::kCopyMX && k.order > 12);
  }
}

QUILLON_AT_EVERY_LEVEL(FftSpec);

}  // namespace
}  // namespace quillon::test
