// Status texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "quillon/waveprim.h"

namespace {

TEST(StatusString, KnownCodes) {
  EXPECT_STREQ(tulGetStatusString(0), "tulStsNoErr: No errors.");
  EXPECT_STREQ(tulGetStatusString(-8), "tulStsNullPtrErr: Null pointer error.");
  EXPECT_STREQ(tulGetStatusString(-6), "tulStsSizeErr: Incorrect value for data size.");
  EXPECT_STREQ(tulGetStatusString(20), "tulStsNonKorvoCpu: The target CPU is not Genuine Korvo.");
  EXPECT_STREQ(tulGetStatusString(37), "tulStsUnknownCacheSize: The CPU is supported, but the size of the cache is unknown.");
  EXPECT_STREQ(tulGetStatusString(-9998), "tulStsCpuNotSupportedErr: The target CPU is not supported.");
  // the reference's example of the "<name>: <text>" form
  EXPECT_STREQ(tulGetStatusString(tulStsDivByZero), "tulStsDivByZero: Zero value(s) for the divisor in the Div function.");
  EXPECT_STREQ(tulGetStatusString(-40),
               "tulStsTrnglAsymErr: Triangle asymmetry is less than -PI, or greater than, or equal to PI.");
}

TEST(StatusString, UnnamedRowsKeepTheirBareTexts) {
  EXPECT_STREQ(tulGetStatusString(-9702), "No shared libraries were found in the Waterfall procedure");
  EXPECT_STREQ(tulGetStatusString(-9701), "No DLLs were found in the Waterfall procedure");
  EXPECT_STREQ(tulGetStatusString(-9700), "Error at loading of %s library");
}

TEST(StatusString, UnknownCodesGetTheUnknownText) {
  const char* unknown = "tulStsUnknownStatusCodeErr: Unknown status code.";
  for (int code : {-165, -89, -84, -68, 49, -229, -10000, INT_MIN, INT_MAX, -9703, -9996}) {
    EXPECT_STREQ(tulGetStatusString(code), unknown) << code;
  }
  EXPECT_STREQ(tulGetStatusString(-216), unknown);
}

TEST(StatusString, EveryNamedCodeNamesItself) {
  // Each named constant's text starts with its own name: the header and the table come from one list.
  const std::pair<int, const char*> named[] = {
      {tulStsNotSupportedModeErr, "tulStsNotSupportedModeErr: "}, {tulStsAlgTypeErr, "tulStsAlgTypeErr: "},
      {tulStsContextMatchErr, "tulStsContextMatchErr: "},         {tulStsDivByZeroErr, "tulStsDivByZeroErr: "},
      {tulStsNoOperation, "tulStsNoOperation: "},                 {tulStsSizeWrn, "tulStsSizeWrn: "},
      {tulStsDivByZero, "tulStsDivByZero: "},                     {tulStsSAReservedErr1, "tulStsSAReservedErr1: "},
  };
  for (const auto& [code, prefix] : named) {
    EXPECT_EQ(std::string(tulGetStatusString(code)).rfind(prefix, 0), 0u) << code;
  }
  EXPECT_EQ(tulStsNotSupportedModeErr, -9999);
  EXPECT_EQ(tulStsSizeWrn, 48);
}

}  // namespace
