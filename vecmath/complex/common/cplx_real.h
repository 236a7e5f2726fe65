// Extended-precision real tangent and inverse trigonometric and inverse hyperbolic functions used by the complex
// routines. Each takes the result pointer first and the argument after it and returns the result pointer; the
// arc tangent and the tangent use their argument's storage as scratch, so callers pass copies.
#pragma once

#include "vecmath/complex/common/ext.h"

namespace quillon::vecmath::ext {

LD* ownsAsin_80f(LD* r, const LD* x);
LD* ownsAcos_80f(LD* r, const LD* x);
LD* ownsAsinh_80f(LD* r, const LD* x);
LD* ownsAcosh_80f(LD* r, const LD* x);
LD* ownsAtanh_80f(LD* r, const LD* x);
LD* ownsAtan_80f(LD* r, LD* x);  // scratch
LD* ownsTan_80f(LD* r, LD* x);   // scratch

// By-value forms.
inline LD AsinX(LD x) {
  LD r;
  return *ownsAsin_80f(&r, &x);
}
inline LD AcosX(LD x) {
  LD r;
  return *ownsAcos_80f(&r, &x);
}
inline LD AsinhX(LD x) {
  LD r;
  return *ownsAsinh_80f(&r, &x);
}
inline LD AcoshX(LD x) {
  LD r;
  return *ownsAcosh_80f(&r, &x);
}
inline LD AtanhX(LD x) {
  LD r;
  return *ownsAtanh_80f(&r, &x);
}
inline LD AtanX(LD x) {
  LD r;
  return *ownsAtan_80f(&r, &x);
}

inline LD TanX(LD x) {
  LD r;
  return *ownsTan_80f(&r, &x);
}

}  // namespace quillon::vecmath::ext
