"""Nights of standard and program stars with the figures of their calibration in exact
arithmetic, written as tests/calibration/nights.txt for the unit tests to check the solver by.

The inputs are short decimals, taken as the doubles nearest them (Fraction(float(text))), the
values the program reads. From them, in rationals: the weighted least squares of
m - std = zp + k X + c C (+ k2 X C) by its normal equations, solved exactly; the covariance
(A^T W A)^-1, scaled by chi2 / dof unless the errors are absolute; clipping and the
implausible standards judged against a fit made again without each standard; the program
stars' standard magnitudes, and their colours from two filters as the exact solution of the
two filters' equations, with the errors propagated by the implicit function theorem.

Each figure is written to six decimals, ties to even, from its exact value (a square root to
80 digits), or as "?" where the exact value lies within 1e-9 of a rounding boundary.

Usage: calibration_oracle.py > tests/calibration/nights.txt
"""
import decimal
import random
import sys
from decimal import Decimal
from fractions import Fraction

decimal.getcontext().prec = 80
TERMS = ["zp", "k", "c", "k2"]
IMPLAUSIBLE = 5
CLIP_ROUNDS = 10
FLOOR = Fraction(1, 10**9)


def exact(text):
    return Fraction(float(text))


def printed(q, root=False):
    """q (or its square root) to six decimals, or "?" near a rounding boundary."""
    d = Decimal(q.numerator) / Decimal(q.denominator)
    if root:
        d = d.sqrt()
    if d == 0:
        return "0.000000"
    if abs(d) < Decimal("1e-9"):
        return "?"
    scaled = d * 10**6
    boundary = (scaled - Decimal("0.5")).to_integral_value(rounding=decimal.ROUND_HALF_EVEN)
    if abs(scaled - boundary - Decimal("0.5")) < Decimal("0.001"):
        return "?"
    return format(d.quantize(Decimal("0.000001"), rounding=decimal.ROUND_HALF_EVEN), "f")


def solve(matrix, rhs):
    """Gauss-Jordan elimination in rationals; None when singular."""
    n = len(matrix)
    a = [row[:] + [r] for row, r in zip(matrix, rhs)]
    for j in range(n):
        pivot = next((i for i in range(j, n) if a[i][j] != 0), None)
        if pivot is None:
            return None
        a[j], a[pivot] = a[pivot], a[j]
        for i in range(n):
            if i != j and a[i][j] != 0:
                f = a[i][j] / a[j][j]
                a[i] = [x - f * y for x, y in zip(a[i], a[j])]
    return [a[i][n] / a[i][i] for i in range(n)]


def inverse(matrix):
    n = len(matrix)
    columns = [solve(matrix, [Fraction(int(i == j)) for i in range(n)]) for j in range(n)]
    return [[columns[j][i] for j in range(n)] for i in range(n)]


def factor(term, s):
    x, c = s["X"], s["C"]
    return [Fraction(1), x, c, Fraction(float(s["Xf"]) * float(s["Cf"]))][term]


def design(model):
    terms = [0]
    if model["k"] is None:
        terms.append(1)
    if model["colour"]:
        terms.append(2)
    if model["second"]:
        terms.append(3)
    return terms


def lhs(s, model):
    """(m - std) - k X in the doubles the program computes them in."""
    v = float(s["mf"]) - float(s["stdf"])
    if model["k"] is not None:
        v -= float(model["k"]) * float(s["Xf"])
    return Fraction(v)


def first_dependent(rows, terms):
    """The first column in the span of those before it, with the exact relation, or None."""
    for j in range(1, len(terms)):
        gram = [[sum(r[a] * r[b] for r in rows) for b in range(j)] for a in range(j)]
        y = solve(gram, [sum(r[a] * r[j] for r in rows) for a in range(j)])
        if y is None:
            continue
        if all(sum(r[a] * y[a] for a in range(j)) == r[j] for r in rows):
            return j, y
    return None


def least_squares(standards, model, chosen):
    """The exact fit over the standards `chosen` (indices): dict, or a why."""
    terms = design(model)
    p = len(terms)
    used = [standards[i] for i in chosen]
    if len(used) < p:
        return {"fail": f"{len(used)} standard"}
    rows = [[factor(t, s) for t in terms] for s in used]
    dependent = first_dependent(rows, terms)
    if dependent is not None:
        j, y = dependent
        with_ = [TERMS[terms[i]] for i in range(j) if y[i] != 0]
        if not with_:
            with_ = ["zp"]
        return {"fail": f"{TERMS[terms[j]]} cannot be separated from " +
                (with_[0] if len(with_) == 1 else ", ".join(with_[:-1]) + " and " + with_[-1])}
    w = [1 / s["merr"] ** 2 if model["weighted"] else Fraction(1) for s in used]
    b = [lhs(s, model) for s in used]
    normal = [[sum(wi * r[a] * r[c] for wi, r in zip(w, rows)) for c in range(p)]
              for a in range(p)]
    beta = solve(normal, [sum(wi * r[a] * bi for wi, r, bi in zip(w, rows, b)) for a in range(p)])
    cov = inverse(normal)
    res = [bi - sum(r[a] * beta[a] for a in range(p)) for r, bi in zip(rows, b)]
    chi2 = sum(wi * ri * ri for wi, ri in zip(w, res))
    n = len(used)
    dof = n - p
    value = {t: Fraction(0) for t in range(4)}
    if model["k"] is not None:
        value[1] = Fraction(float(model["k"]))
    for a, t in enumerate(terms):
        value[t] = beta[a]
    has_errors = model["absolute"] or dof > 0
    scale = Fraction(1) if model["absolute"] else (chi2 / dof if dof > 0 else None)
    covariance = {}
    for a, t in enumerate(terms):
        for c, u in enumerate(terms):
            covariance[(t, u)] = cov[a][c] * scale if has_errors else Fraction(0)
    return {"terms": terms, "value": value, "covariance": covariance, "chi2": chi2,
            "dof": dof, "n": n, "has_errors": has_errors,
            "rms2": sum(r * r for r in res) / n, "res": dict(zip(chosen, res)),
            "w": dict(zip(chosen, w))}


def beyond(standards, model, chosen, fit, times):
    """The standards whose residual exceeds `times` the scatter of the fit without them."""
    out = []
    if fit["dof"] < 2:
        return out
    for i in chosen:
        r = fit["res"][i]
        if abs(r) <= FLOOR:
            continue
        without = least_squares(standards, model, [j for j in chosen if j != i])
        if "fail" in without:
            continue
        s2 = without["chi2"] / without["dof"]
        ratio2 = fit["w"][i] * r * r / s2 if s2 > 0 else None
        if ratio2 is not None and abs(ratio2 / times**2 - 1) < Fraction(1, 10**6):
            raise Tie()
        if ratio2 is None or ratio2 > times**2:
            out.append(i)
    return out


class Tie(Exception):
    """A standard within a millionth of a threshold: the night is drawn again."""


def fit_filter(standards, model):
    """The fit after clipping; a round of clipping that would leave no fit is not taken."""
    chosen = [i for i, s in enumerate(standards) if s["use"]]
    clipped = 0
    before = None
    for round_ in range(CLIP_ROUNDS + 1):
        fit = least_squares(standards, model, chosen)
        if "fail" in fit:
            return before or fit
        fit["clipped"] = clipped
        fit["implausible"] = beyond(standards, model, chosen, fit, IMPLAUSIBLE)
        if model["clip"] and round_ < CLIP_ROUNDS:
            out = beyond(standards, model, chosen, fit, model["clip"])
            if out:
                before = fit
                chosen = [i for i in chosen if i not in out]
                clipped += len(out)
                continue
        return fit


# The program stars: a gradient is a dict over ("fit", filter, term) and ("m", observation).

def add(g, h, scale=Fraction(1)):
    out = dict(g)
    for key, v in h.items():
        out[key] = out.get(key, 0) + scale * v
    return out


def variance(g, fits, observations):
    v = Fraction(0)
    for f, fit in fits.items():
        if "fail" in fit:
            continue
        for t in range(4):
            for u in range(4):
                v += g.get(("fit", f, t), 0) * g.get(("fit", f, u), 0) * fit["covariance"].get(
                    (t, u), 0)
    for o, obs in enumerate(observations):
        v += g.get(("m", o), 0) ** 2 * obs["merr"] ** 2
    return v


def nearest(observations, filter_, when):
    best = None
    for o, obs in enumerate(observations):
        if obs["filter"] == filter_ and (best is None or abs(obs["when"] - when) <
                                         abs(observations[best]["when"] - when)):
            best = o
    return best


def solve_observation(o, observations, fits, colour):
    obs = observations[o]
    f = obs["filter"]
    fit = fits.get(f)
    if fit is None or "fail" in fit:
        return {"fail": f"no transformation of {f}"}
    v = fit["value"]
    x = obs["X"]
    if 2 not in fit["terms"]:
        g = {("m", o): 1, ("fit", f, 0): -1, ("fit", f, 1): -x}
        return {"std": obs["m"] - v[0] - v[1] * x, "g": g, "colour": None}
    if obs["C"] is not None:
        c = obs["C"]
        g = {("m", o): 1, ("fit", f, 0): -1, ("fit", f, 1): -x, ("fit", f, 2): -c,
             ("fit", f, 3): -x * c}
        return {"std": obs["m"] - v[0] - v[1] * x - v[2] * c - v[3] * x * c, "g": g,
                "colour": c, "gc": {}}
    if colour is None:
        return {"fail": "no colour for"}
    pair = []
    for filter_ in colour:
        at = o if obs["filter"] == filter_ else nearest(observations, filter_, obs["when"])
        if at is None:
            return {"fail": f"no {filter_} observation of the star"}
        if filter_ not in fits or "fail" in fits[filter_]:
            return {"fail": f"no transformation of {filter_}"}
        pair.append((at, filter_))
    # F_i = m_i - s_i - zp_i - k_i X_i - (c_i + k2_i X_i)(s_1 - s_2) = 0, solved exactly.
    (o1, f1), (o2, f2) = pair
    eq = []
    for oi, fi in pair:
        vi, xi = fits[fi]["value"], observations[oi]["X"]
        eq.append((observations[oi]["m"] - vi[0] - vi[1] * xi, vi[2] + vi[3] * xi, oi, fi, xi))
    (a1, b1, *_), (a2, b2, *_) = eq
    # (1 + b1) s1 - b1 s2 = a1; b2 s1 + (1 - b2) s2 = a2.
    jac = [[1 + b1, -b1], [b2, 1 - b2]]
    s1, s2 = solve(jac, [a1, a2])
    c = s1 - s2
    # d(J s) = da - dJ s: each parameter's derivative solved by the same matrix.
    grads = [{}, {}]
    params = set()
    for i, (ai, bi, oi, fi, xi) in enumerate(eq):
        params |= {("m", oi), ("fit", fi, 0), ("fit", fi, 1), ("fit", fi, 2), ("fit", fi, 3)}
    for p in params:
        rhs = []
        for i, (ai, bi, oi, fi, xi) in enumerate(eq):
            da = {("m", oi): 1, ("fit", fi, 0): -1, ("fit", fi, 1): -xi}.get(p, 0)
            db = {("fit", fi, 2): 1, ("fit", fi, 3): xi}.get(p, 0)
            rhs.append(da - db * c)
        d = solve(jac, rhs)
        grads[0][p], grads[1][p] = d
    gc = add(grads[0], grads[1], Fraction(-1))
    if obs["filter"] == f1 and o == o1:
        return {"std": s1, "g": grads[0], "colour": c, "gc": gc}
    if obs["filter"] == f2 and o == o2:
        return {"std": s2, "g": grads[1], "colour": c, "gc": gc}
    b = v[2] + v[3] * x
    g = {("m", o): 1, ("fit", f, 0): -1, ("fit", f, 1): -x, ("fit", f, 2): -c,
         ("fit", f, 3): -x * c}
    g = add(g, gc, -b)
    return {"std": obs["m"] - v[0] - v[1] * x - b * c, "g": g, "colour": c, "gc": gc}


def star_rows(observations, fits, colour):
    rows = []
    filters = []
    for obs in observations:
        if obs["filter"] not in filters:
            filters.append(obs["filter"])
    for f in filters:
        mine = [o for o, obs in enumerate(observations) if obs["filter"] == f]
        weighted = all(observations[o]["merr"] > 0 for o in mine)
        weights = [1 / observations[o]["merr"] ** 2 if weighted else Fraction(1) for o in mine]
        total = sum(weights)
        std, g, colour_value, gc, fail, has_colour = Fraction(0), {}, Fraction(0), {}, None, False
        for o, w in zip(mine, weights):
            s = solve_observation(o, observations, fits, colour)
            if "fail" in s:
                fail = s["fail"]
                break
            std += w / total * s["std"]
            g = add(g, s["g"], w / total)
            if s["colour"] is not None:
                has_colour = True
                colour_value += w / total * s["colour"]
                gc = add(gc, s["gc"], w / total)
        rows.append({"filter": f, "n": len(mine), "fail": fail, "std": std, "g": g,
                     "colour": colour_value if has_colour else None, "gc": gc})
    return rows


def decimal_text(rng, low, high, places):
    return f"{rng.uniform(low, high):.{places}f}"


def night(rng, name, kind):
    """A random night of `kind` as (lines of the fixture)."""
    filters = ["B", "V"] + (["R"] if rng.random() < 0.3 else [])
    truth = {f: (rng.uniform(-3, 3), rng.uniform(0.1, 0.45), rng.uniform(-0.12, 0.12),
                 rng.uniform(-0.06, 0.02)) for f in filters}
    second = kind in ("second", "program2")
    weighted = kind in ("weighted", "absolute") or rng.random() < 0.25
    absolute = kind == "absolute"
    colour = kind != "nocolour"
    clip = 3 if kind == "clip" else 0
    lines = [f"night {name}"]
    standards = {}
    models = {}
    for f in filters:
        fixed = None
        if kind == "fixed" or (kind == "program" and rng.random() < 0.3):
            fixed = f"{truth[f][1] + rng.uniform(-0.02, 0.02):.3f}"
        models[f] = {"k": fixed, "colour": colour, "second": second, "weighted": weighted,
                     "absolute": absolute, "clip": clip}
        lines.append(f"model {f} colour={int(colour)} second_order={int(second)} "
                     f"extinction={fixed or 'none'} weighted={int(weighted)} "
                     f"absolute={int(absolute)} clip={clip}")
        count = rng.randint(3 if kind == "small" else 6, 6 if kind == "small" else 22)
        if kind == "small":
            count = len(design(models[f]))
        stars = []
        zp, k, c, k2 = truth[f]
        noise = rng.choice([0.002, 0.01, 0.03])
        for i in range(count):
            x = decimal_text(rng, 1.0, 2.6, 3)
            col = decimal_text(rng, -0.3, 1.9, 3)
            std = decimal_text(rng, 7, 15, 3)
            merr = decimal_text(rng, 0.002, 0.03, 3)
            sigma = float(merr) if weighted else noise
            m = (float(std) + zp + k * float(x) + (c * float(col) if colour else 0) +
                 (k2 * float(x) * float(col) if second else 0) + rng.gauss(0, sigma))
            if kind in ("clip", "outlier") and rng.random() < 0.15:
                m += rng.choice([-1, 1]) * rng.uniform(0.3, 1.0)
            use = rng.random() > 0.08
            m = f"{m:.{rng.choice([3, 4])}f}"
            stars.append({"mf": m, "stdf": std, "Xf": x, "Cf": col, "merrf": merr, "use": use,
                          "m": exact(m), "std": exact(std), "X": exact(x), "C": exact(col),
                          "merr": exact(merr)})
            lines.append(f"standard {f} {m} {std} {x} {col if colour else 0} "
                         f"{merr if weighted else 0} {int(use)}")
        standards[f] = stars
    fits = {f: fit_filter(standards[f], models[f]) for f in filters}
    for f in filters:
        fit = fits[f]
        if "fail" in fit:
            lines.append(f"fail {f} {fit['fail']}")
            continue
        fields = [f"n {fit['n']}", f"dof {fit['dof']}", f"clipped {fit['clipped']}",
                  f"rms {printed(fit['rms2'], root=True)}", f"chi2 {printed(fit['chi2'])}"]
        for t in fit["terms"]:
            fields.append(f"{TERMS[t]} {printed(fit['value'][t])}")
            if fit["has_errors"]:
                fields.append(f"{TERMS[t]}_error {printed(fit['covariance'][(t, t)], root=True)}")
        lines.append(f"fit {f} " + " ".join(fields))
        lines.append(f"implausible {f} " + " ".join(str(i) for i in fit["implausible"]))
    if kind.startswith("program") or kind in ("weighted", "fixed", "nocolour"):
        index = ("B", "V")
        lines.append("colour B V")
        for s in range(rng.randint(2, 5)):
            star = f"P{s}"
            observations = []
            chosen = filters[:] if rng.random() > 0.2 else [rng.choice(filters)]
            for t in range(rng.randint(1, 6)):
                f = rng.choice(chosen)
                x = decimal_text(rng, 1.0, 2.6, 3)
                given = rng.random() < 0.25
                col = decimal_text(rng, -0.3, 1.9, 3) if given else "none"
                merr = decimal_text(rng, 0.002, 0.03, 3) if rng.random() < 0.6 else "0"
                m = decimal_text(rng, 8, 16, 3)
                when = decimal_text(rng, 0, 0.4, 4) if rng.random() < 0.7 else str(t)
                observations.append({"filter": f, "m": exact(m), "X": exact(x),
                                     "merr": exact(merr), "when": exact(when),
                                     "C": None if col == "none" else exact(col)})
                lines.append(f"program {star} {f} {m} {x} {merr} {col} {when}")
            for row in star_rows(observations, fits, index):
                if row["fail"]:
                    lines.append(f"starfail {star} {row['filter']} {row['fail']}")
                    continue
                fields = [f"n {row['n']}", f"std {printed(row['std'])}"]
                used = {key[1] for key, v in row["g"].items() if key[0] == "fit" and v != 0}
                if all(fits[u]["has_errors"] for u in used):
                    fields.append(
                        f"std_error {printed(variance(row['g'], fits, observations), root=True)}")
                if row["colour"] is not None:
                    fields.append(f"colour {printed(row['colour'])}")
                    fields.append("colour_error " +
                                  printed(variance(row["gc"], fits, observations), root=True))
                lines.append(f"star {star} {row['filter']} " + " ".join(fields))
    lines.append("end")
    return lines


def degenerate(name, filter_lines, model, expected):
    """A night whose design cannot give the terms: its fixture lines."""
    lines = [f"night {name}", f"model V {model}"]
    lines += [f"standard V {line}" for line in filter_lines]
    lines += [f"fail V {expected}", "end"]
    return lines


def degenerate_nights():
    """Exactly dependent designs, each checked here in rationals before it is written."""
    cases = [
        ("one_airmass", ["10.5 10.1 1.25 0.3 0 1", "11.5 11.0 1.25 0.9 0 1",
                         "9.5 9.2 1.25 1.4 0 1", "12.5 12.2 1.25 0.1 0 1"], "colour=1"),
        ("one_colour", ["10.5 10.1 1.1 0.5 0 1", "11.5 11.0 1.7 0.5 0 1",
                        "9.5 9.2 2.1 0.5 0 1", "12.5 12.2 1.4 0.5 0 1"], "colour=1"),
        ("colour_follows_airmass", ["10.5 10.1 1 0.75 0 1", "11.5 11.0 1.5 0.875 0 1",
                                    "9.5 9.2 2 1 0 1", "12.5 12.2 1.25 0.8125 0 1"], "colour=1"),
        ("second_order_two_airmasses", ["10.5 10.1 1 0.5 0 1", "11.5 11.0 1 1 0 1",
                                        "9.5 9.2 2 0.25 0 1", "12.5 12.2 2 0.25 0 1",
                                        "10.1 9.9 1 0.5 0 1"], "colour=1 second_order=1"),
        ("too_few", ["10.5 10.1 1.2 0.3 0 1", "11.5 11.0 1.6 0.9 0 1"], "colour=1"),
        ("too_few_fixed", ["10.5 10.1 1.2 0.3 0 1"], "colour=1 extinction=0.2"),
        ("flagged_leave_one_airmass", ["10.5 10.1 1.3 0.3 0 1", "11.5 11.0 1.3 0.9 0 1",
                                       "9.5 9.2 2.2 1.4 0 0", "12.5 12.2 1.3 0.1 0 1"],
         "colour=1"),
        ("fixed_k_one_colour", ["10.5 10.1 1.1 0.5 0 1", "11.5 11.0 1.7 0.5 0 1",
                                "9.5 9.2 2.1 0.5 0 1"], "colour=1 extinction=0.25"),
        ("no_colour_one_airmass", ["10.5 10.1 1.5 0 0 1", "11.5 11.0 1.5 0 0 1",
                                   "9.5 9.2 1.5 0 0 1"], "colour=0"),
    ]
    lines = []
    for name, rows, options in cases:
        settings = dict(item.split("=") for item in options.split())
        model = {"k": settings.get("extinction"), "colour": settings.get("colour") == "1",
                 "second": settings.get("second_order") == "1", "weighted": False,
                 "absolute": False, "clip": 0}
        standards = []
        for row in rows:
            m, std, x, c, merr, use = row.split()
            standards.append({"mf": m, "stdf": std, "Xf": x, "Cf": c, "use": use == "1",
                              "m": exact(m), "std": exact(std), "X": exact(x), "C": exact(c),
                              "merr": exact(merr)})
        fit = fit_filter(standards, model)
        assert "fail" in fit, name
        full = (f"colour={int(model['colour'])} second_order={int(model['second'])} "
                f"extinction={model['k'] or 'none'} weighted=0 absolute=0 clip=0")
        lines += degenerate(name, rows, full, fit["fail"])
    return lines


def main():
    rng = random.Random(20240601)
    out = ["# Written by tests/support/calibration_oracle.py: each night's figures in exact",
           "# arithmetic from its inputs' doubles, to six decimals (? near a rounding boundary)."]
    kinds = (["plain"] * 6 + ["second"] * 4 + ["fixed"] * 4 + ["weighted"] * 4 +
             ["absolute"] * 3 + ["nocolour"] * 3 + ["small"] * 3 + ["clip"] * 6 + ["outlier"] * 4 +
             ["program"] * 8 + ["program2"] * 4)
    for i, kind in enumerate(kinds):
        while True:
            try:
                out += night(rng, f"{kind}{i}", kind)
                break
            except Tie:
                pass
    out += degenerate_nights()
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
