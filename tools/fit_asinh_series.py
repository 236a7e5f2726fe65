#!/usr/bin/env python3
"""Fits the middle coefficients of the degree-41 odd series of the extended inverse hyperbolic sine on
[2^-7, 0.5]:  asinh(x) = x + x * (c3 x^2 + c5 x^4 + ... + c41 x^40).

c3, c5 (head plus tail), c7, c9, c39 and c41 are fixed; c11 .. c37 are fitted to the remaining function of w = x^2
by a weighted least-squares fit on Chebyshev nodes refined by Lawson's iteration towards the minimax fit, at 60
digits. Prints the coefficients as long double literals and the largest error of the series relative to asinh(x)
(in units of 2^-64) measured on a dense grid.
    python3 tools/fit_asinh_series.py
"""
import mpmath as mp

mp.mp.dps = 60

FIXED = {
    3: mp.mpf('-0.1666259765625') - mp.mpf('0.0000406901041666666618271'),
    5: mp.mpf('0.07501220703125') - mp.mpf('0.0000122070312500007192999'),
    7: mp.mpf('-0.0446428571428570925623'),
    9: mp.mpf('0.0303819444444422435825'),
    39: mp.mpf('-0.000832505095315796567445'),
    41: mp.mpf('0.000192632661298214280667'),
}
FREE = list(range(11, 38, 2))
LO, HI = mp.mpf(2) ** -14, mp.mpf('0.25')


def f(w):  # (asinh(x) - x) / x as a function of w = x^2
    x = mp.sqrt(w)
    return mp.asinh(x) / x - 1


def fixed_part(w):
    return sum(c * w ** ((k - 1) // 2) for k, c in FIXED.items())


def nodes(n):
    return [(LO + HI) / 2 + (HI - LO) / 2 * mp.cos(mp.pi * (2 * i + 1) / (2 * n)) for i in range(n)]


def fit():
    pts = nodes(160)
    rhs = [f(w) - fixed_part(w) for w in pts]
    basis = [[w ** ((k - 1) // 2) for k in FREE] for w in pts]
    weights = [mp.mpf(1)] * len(pts)
    coef = None
    for _ in range(30):
        m = len(FREE)
        A = mp.matrix(m, m)
        b = mp.matrix(m, 1)
        for row, r, wt in zip(basis, rhs, weights):
            for i in range(m):
                b[i] += wt * row[i] * r
                for j in range(m):
                    A[i, j] += wt * row[i] * row[j]
        coef = mp.lu_solve(A, b)
        err = [abs(r - sum(coef[i] * row[i] for i in range(m))) for row, r in zip(basis, rhs)]
        total = sum(wt * e for wt, e in zip(weights, err))
        weights = [wt * e / total for wt, e in zip(weights, err)]
    return {k: coef[i] for i, k in enumerate(FREE)}


def main():
    free = fit()
    allc = dict(FIXED)
    allc.update(free)
    for k in FREE:
        print('c%d = %sL' % (k, mp.nstr(free[k], 21, min_fixed=-30, max_fixed=30)))
    worst = mp.mpf(0)
    n = 4000
    for i in range(n + 1):
        x = mp.mpf(2) ** -7 + (mp.mpf('0.5') - mp.mpf(2) ** -7) * i / n
        w = x * x
        s = x + x * sum(c * w ** ((k - 1) // 2) for k, c in allc.items())
        worst = max(worst, abs(s - mp.asinh(x)) / mp.asinh(x) * mp.mpf(2) ** 64)
    print('max error: %s units of 2^-64 (relative)' % mp.nstr(worst, 4))


if __name__ == '__main__':
    main()
