// Status texts.
#include "quillon/waveprim.h"

namespace {

struct StatusRow {
  int code;
  const char* text;
};

constexpr StatusRow kStatusTable[] = {
#include "status_table.inc"
};

const char* Lookup(int code) {
  for (const StatusRow& row : kStatusTable) {
    if (row.code == code) return row.text;
  }
  return nullptr;
}

}  // namespace

extern "C" const char* tulGetStatusString(StatusCode code) {
  const char* text = Lookup(code);
  return text ? text : Lookup(tulStsUnknownStatusCodeErr);
}
