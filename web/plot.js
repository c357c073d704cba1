// The plot of a reduction, drawn by the page as SVG: magnitude against air mass, brighter up
// as astronomers draw it, X from 0 to the largest air mass, the observations as points, the
// fitted line m = m_bol - B.C. * X, and m0 at X = 1 and m_bol at X = 0 marked with their
// values. Its colours are the page's, through classes; a saved copy carries them itself.

import { encoder, saveBytes } from "./common.js";

const kSvg = "http://www.w3.org/2000/svg";
// The plotting area's margins within the drawing, in SVG units. The drawing is as many units
// wide as the pixels it is shown on, from kNarrowest to kWidest, so that its 14-unit labels
// stay readable on a phone instead of shrinking with a fixed box.
const kMargins = { left: 70, right: 20, top: 18, bottom: 46 };
const kNarrowest = 300, kWidest = 600, kTallest = 340, kLowest = 240;
const kStrip = 110;  // the residuals' strip below it, where there are residuals

function svgElement(name, attributes = {}, text = "") {
  const e = document.createElementNS(kSvg, name);
  for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, String(value));
  if (text) e.textContent = text;
  return e;
}

// The width in SVG units of a plot to be shown `pixels` wide (0 when not known).
function plotWidth(pixels) {
  return pixels > 0 ? Math.round(Math.min(kWidest, Math.max(kNarrowest, pixels))) : kWidest;
}

// A few round steps across [low, high].
function ticks(low, high, count) {
  const raw = (high - low) / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 2.5, 5, 10].map((f) => f * power).find((s) => s >= raw) || raw;
  const all = [];
  for (let t = Math.ceil(low / step - 1e-9) * step; t <= high + step * 1e-9; t += step) {
    all.push(Math.abs(t) < step * 1e-9 ? 0 : t);
  }
  return { all, decimals: Math.max(0, -Math.floor(Math.log10(step) + 1e-9)) };
}

const round = (v) => Math.round(v * 100) / 100;

// The scales of a drawing `width` units wide: X from 0 to the largest air mass, magnitudes
// over the points, the line's ends and the marks, with a margin, brighter up.
function plotScales(fit, width) {
  const xMax = Math.max(...fit.points.map((p) => p[0]));
  const line = (X) => fit.mbol - fit.bc * X;
  const ms = [...fit.points.map((p) => p[1]), fit.mbol, fit.m0, line(xMax)];
  let mTop = Math.min(...ms), mBottom = Math.max(...ms);
  const pad = (mBottom - mTop) * 0.08 || Math.max(Math.abs(mTop) * 0.01, 0.01);
  mTop -= pad;
  mBottom += pad;
  const height = Math.round(Math.max(kLowest, Math.min(kTallest, width * kTallest / kWidest)));
  const { left, right, top, bottom } = kMargins;
  return {
    width, height, left, right, top, bottom, xMax, mTop, mBottom, line,
    x: (X) => left + (X / xMax) * (width - left - right),
    y: (m) => top + ((m - mTop) / (mBottom - mTop)) * (height - top - bottom),
  };
}

// What the drawing shows, in words, for its text alternative and caption.
function plotAlternative(fit, name) {
  return `${name}${fit.points.length} observations: ` +
      fit.points.map((p) => `X = ${p[3] || p[0]}, m = ${p[4] || p[1]}` +
                      (p[2] !== undefined && p[5] ? `, residual ${p[5]}` : "")).join("; ") +
      `. The line m = m_bol - B.C. × X with B.C. = ${fit.texts.bc}; ` +
      `m0 = ${fit.texts.m0} at X = 1, m_bol = ${fit.texts.mbol} at X = 0.`;
}

function plotAxes(s) {
  const { width, height, left, right, top, bottom, x, y } = s;
  const axes = svgElement("g", { class: "axes" });
  axes.append(svgElement("rect", { x: left, y: top, width: width - left - right,
                                   height: height - top - bottom, class: "frame" }));
  const xt = ticks(0, s.xMax, width < 450 ? 4 : 5), mt = ticks(s.mTop, s.mBottom, 5);
  for (const t of xt.all) {
    axes.append(svgElement("line", { x1: round(x(t)), x2: round(x(t)), y1: height - bottom,
                                     y2: height - bottom + 5, class: "tick" }));
    axes.append(svgElement("text", { x: round(x(t)), y: height - bottom + 18, "text-anchor": "middle" },
                           t.toFixed(xt.decimals)));
  }
  for (const t of mt.all) {
    axes.append(svgElement("line", { x1: left - 5, x2: left, y1: round(y(t)), y2: round(y(t)), class: "tick" }));
    axes.append(svgElement("text", { x: left - 8, y: round(y(t)) + 4, "text-anchor": "end" },
                           t.toFixed(mt.decimals)));
  }
  axes.append(svgElement("text", { x: (left + width - right) / 2, y: height - 6, "text-anchor": "middle" },
                         "air mass X"));
  axes.append(svgElement("text", { x: 14, y: (top + height - bottom) / 2, "text-anchor": "middle",
                                   transform: `rotate(-90 14 ${(top + height - bottom) / 2})` }, "m"));
  return axes;
}

// The line, the guide at X = 1, the observations and the marks of m0 and m_bol.
function plotContents(fit, s) {
  const { top, height, bottom, x, y, line, xMax } = s;
  const parts = [];
  if (xMax >= 1) {
    parts.push(svgElement("line", { x1: round(x(1)), x2: round(x(1)), y1: top, y2: height - bottom,
                                    class: "guide" }));
  }
  parts.push(svgElement("line", { x1: round(x(0)), y1: round(y(line(0))), x2: round(x(xMax)),
                                  y2: round(y(line(xMax))), class: "fit" }));
  const points = svgElement("g", { class: "points" });
  for (const [X, m, residual] of fit.points) {
    if (residual !== undefined) {
      points.append(svgElement("line", { x1: round(x(X)), x2: round(x(X)), y1: round(y(m)),
                                         y2: round(y(line(X))), class: "residual" }));
    }
    points.append(svgElement("circle", { cx: round(x(X)), cy: round(y(m)), r: 5, class: "point" }));
  }
  parts.push(points);
  const marks = svgElement("g", { class: "marks" });
  for (const [X, m, label] of [[0, fit.mbol, `m_bol = ${fit.texts.mbol}`], [1, fit.m0, `m0 = ${fit.texts.m0}`]]) {
    if (X > xMax) continue;
    marks.append(svgElement("rect", { x: round(x(X)) - 4, y: round(y(m)) - 4, width: 8, height: 8,
                                      class: "mark" }));
    const below = y(m) < top + 30;
    marks.append(svgElement("text", { x: round(x(X)) + 8, y: round(y(m)) + (below ? 18 : -8),
                                      class: "mark-label" }, label));
  }
  parts.push(marks);
  if (fit.name) {
    parts.push(svgElement("text", { x: s.width - s.right - 8, y: top + 20, "text-anchor": "end",
                                    class: "plot-title" }, fit.name));
  }
  return parts;
}

// The residuals in a strip below the plot, on a scale of their own, in millimagnitudes.
function residualStrip(residuals, s) {
  const { width, height, left, right, x } = s;
  const most = Math.max(...residuals.map((p) => Math.abs(p[2]))) || 0.001;
  const stripTop = height + 4, stripBottom = height + kStrip - 26;
  const yr = (r) => (stripTop + stripBottom) / 2 - (r / most) * (stripBottom - stripTop) / 2;
  const g = svgElement("g", { class: "residuals" });
  g.append(svgElement("rect", { x: left, y: stripTop, width: width - left - right,
                                height: stripBottom - stripTop, class: "frame" }));
  g.append(svgElement("line", { x1: left, x2: width - right, y1: round(yr(0)), y2: round(yr(0)), class: "guide" }));
  for (const r of [most, -most]) {
    g.append(svgElement("text", { x: left - 8, y: round(yr(r)) + 4, "text-anchor": "end" },
                        (r * 1000).toFixed(1)));
  }
  g.append(svgElement("text", { x: 14, y: (stripTop + stripBottom) / 2, "text-anchor": "middle",
                                transform: `rotate(-90 14 ${(stripTop + stripBottom) / 2})` }, "mmag"));
  g.append(svgElement("text", { x: (left + width - right) / 2, y: height + kStrip - 8, "text-anchor": "middle" },
                      "residual, observed − fitted"));
  for (const [X, , r] of residuals) {
    g.append(svgElement("circle", { cx: round(x(X)), cy: round(yr(r)), r: 4, class: "residual-point" }));
  }
  return g;
}

// Why no line can be drawn, where one cannot (equal air masses, or a figure not finite).
function undrawable(fit, name) {
  const xs = fit.points.map((p) => p[0]);
  const xMax = Math.max(...xs);
  const usable = [fit.bc, fit.m0, fit.mbol, xMax, ...fit.points.map((p) => p[0] + p[1])].every(Number.isFinite);
  if (usable && xMax > 0) return "";
  return `${name}no line can be drawn: B.C. = ${fit.texts.bc}, m0 = ${fit.texts.m0}, ` +
      `m_bol = ${fit.texts.mbol}` + (fit.points.length > 1 && new Set(xs).size < 2
        ? " (the air masses are equal)." : ".");
}

// `fit`: { name, points: [[X, m, residual?]...], bc, m0, mbol, texts: { bc, m0, mbol } } where
// the numbers are those the program printed and `texts` their printed forms; `pixels`, the
// width it is to be shown at, where known. Returns a <figure> with the drawing, its text
// alternative and a button that saves it, or, when no line can be drawn, a note that says why.
export function plotFigure(fit, pixels = 0) {
  const figure = document.createElement("figure");
  figure.className = "plot";
  const caption = document.createElement("figcaption");
  const name = fit.name ? `${fit.name}: ` : "";
  const why = undrawable(fit, name);
  if (why) {
    caption.textContent = why;
    figure.append(caption);
    return figure;
  }
  const s = plotScales(fit, plotWidth(pixels));
  const residuals = fit.points.filter((p) => p[2] !== undefined && Number.isFinite(p[2]));
  const strip = residuals.length ? kStrip : 0;
  const svg = svgElement("svg", {
    viewBox: `0 0 ${s.width} ${s.height + strip}`, role: "img", "data-x-max": s.xMax,
    "data-m-top": s.mTop, "data-m-bottom": s.mBottom, xmlns: kSvg });
  const alternative = plotAlternative(fit, name);
  svg.append(svgElement("title", {}, `${name}magnitude against air mass`),
             svgElement("desc", {}, alternative), plotAxes(s), ...plotContents(fit, s));
  if (strip) svg.append(residualStrip(residuals, s));
  caption.textContent = alternative;
  const save = document.createElement("button");
  save.type = "button";
  save.textContent = "Save the plot as SVG";
  save.addEventListener("click", () => saveBytes(svgFile(svg), `${fit.file || "zenicorr"}-plot.svg`,
                                                 "image/svg+xml"));
  figure.append(svg, caption, save);
  return figure;
}
// The drawing as a file of its own: the colours the page gives it now, written into it.
function svgFile(svg) {
  const copy = svg.cloneNode(true);
  const colour = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  const style = svgElement("style", {}, `
    svg { background: ${colour("--back")}; font: 14px sans-serif; }
    text { fill: ${colour("--text")}; }
    .frame { fill: none; stroke: ${colour("--line")}; }
    .tick { stroke: ${colour("--line")}; }
    .guide { stroke: ${colour("--dim")}; stroke-dasharray: 4 4; }
    .fit { stroke: ${colour("--accent")}; stroke-width: 2; }
    .point { fill: ${colour("--text")}; }
    .residual { stroke: ${colour("--bad")}; stroke-width: 2; }
    .mark { fill: ${colour("--accent")}; }
    .mark-label { fill: ${colour("--accent")}; }
    .residual-point { fill: ${colour("--bad")}; }`);
  copy.prepend(style);
  return encoder.encode('<?xml version="1.0" encoding="UTF-8"?>\n' +
                        new XMLSerializer().serializeToString(copy) + "\n");
}
