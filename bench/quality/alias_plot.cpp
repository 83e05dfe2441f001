// The manual's picture of aliasing: one program, tones from 500 Hz to
// 16 kHz at -6 dBFS at 48 kHz, the largest component off every harmonic
// (dBc) in Classic and in Alias-free, measured here and drawn as two lines.
//   alias_plot OUT.png [program] [rate]        (program 07, 48000 Hz)
// The measured values go to standard output as well.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alias_measure.h"
#include "platform/bitmap.h"
#include "platform/draw_context.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: alias_plot OUT.png [program] [rate]\n");
    return 2;
  }
  const std::string out = argv[1];
  const int program = argc > 2 ? std::atoi(argv[2]) : 7;
  const double rate = argc > 3 ? std::atof(argv[3]) : 48000.0;
  const double lo = 500.0, hi = 16000.0;
  const int points = 36;
  std::vector<double> hz, classic, aliasFree;
  // The tones are spaced evenly on a log scale: i = 0 gives round(500) - 1 = 499 Hz, and i = 35
  // gives 16000 - 1 = 15999 Hz. Each step multiplies the frequency by 32^(1/35), about 1.104.
  for (int i = 0; i < points; ++i) {
    // Odd tones, a little off the round ones, as the table's are.
    const double f = std::round(lo * std::pow(hi / lo, i / double(points - 1))) - 1.0;
    hz.push_back(f);
    // Both qualities measure the same program, rate and tone. Only aliasDbc is kept, so hz,
    // classic and aliasFree each end with points entries, one per tone.
    classic.push_back(AliasMeasure::tone(program, HarshbloomEngine::kClassic, rate, f).aliasDbc);
    aliasFree.push_back(AliasMeasure::tone(program, HarshbloomEngine::kAliasFree, rate, f).aliasDbc);
    std::printf("%7.0f Hz  Classic %6.1f dBc  Alias-free %6.1f dBc\n", f, classic.back(),
                aliasFree.back());
  }

  // The margins leave a plot area of 640 by 310 pixels, inside the 720 by 400 image.
  const int w = 720, h = 400, left = 60, right = 20, top = 40, bottom = 50;
  plat::Bitmap bmp(w, h, 0xFFFFFFFFu);
  plat::DrawContext ctx(&bmp);
  ctx.setAntialias(true);
  const plat::Font font = plat::Font::system(12);
  const plat::Font title = plat::Font::system(14, plat::kWeightBold);
  const double plotW = w - left - right, plotH = h - top - bottom;
  const double dbTop = 0.0, dbBottom = -110.0;
  // The frequency axis is logarithmic: 500 Hz falls at x 60, 16 kHz at x 700, and 1 kHz at 60 +
  // 640/5 = 188.
  const auto x = [&](double f) { return left + plotW * std::log(f / lo) / std::log(hi / lo); };
  const auto y = [&](double db) {
    // Values outside 0 to -110 dBc are clamped to the frame's edge. For example, -130 dBc is drawn
    // at y 350, the bottom of the plot.
    const double d = db > dbTop ? dbTop : (db < dbBottom ? dbBottom : db);
    return top + plotH * (dbTop - d) / (dbTop - dbBottom);
  };
  const uint32_t grid = 0xFFDDDDDDu, axis = 0xFF444444u;
  // Grid lines are drawn at 0, -20, and so on down to -100. The next step, -120, passes dbBottom,
  // so -110 gets no line; the frame drawn below marks it.
  for (double db = 0.0; db >= dbBottom; db -= 20.0) {
    ctx.drawLine({double(left), y(db)}, {double(w - right), y(db)}, grid);
    char t[16];
    std::snprintf(t, sizeof t, "%.0f", db);
    plat::drawText(ctx, font, t, {8.0, y(db) + 4.0}, axis);
  }
  for (double f : {500.0, 1000.0, 2000.0, 5000.0, 10000.0, 16000.0}) {
    ctx.drawLine({x(f), double(top)}, {x(f), double(h - bottom)}, grid);
    char t[16];
    // Ticks at 1000 Hz and above are labelled in kHz: 1k, 2k, 5k, 10k, 16k.
    std::snprintf(t, sizeof t, f >= 1000.0 ? "%.0fk" : "%.0f", f >= 1000.0 ? f / 1000.0 : f);
    plat::drawText(ctx, font, t, {x(f) - 10.0, double(h - bottom + 18)}, axis);
  }
  ctx.strokeRect({double(left), double(top), plotW, plotH}, axis);
  plat::drawText(ctx, font, "tone (Hz), -6 dBFS", {w / 2.0 - 50.0, double(h - 10)}, axis);
  plat::drawText(ctx, font, "dBc", {8.0, double(top - 12)}, axis);
  char head[96];
  std::snprintf(head, sizeof head, "Largest alias, program %02d at %.0f Hz", program, rate);
  plat::drawText(ctx, title, head, {double(left), 22.0}, axis);
  const struct {
    const std::vector<double>* v;
    uint32_t colour;
    const char* name;
  } lines[] = {{&classic, 0xFFD03020u, "Classic"}, {&aliasFree, 0xFF2050C0u, "Alias-free"}};
  int legend = 0;
  for (const auto& l : lines) {
    // Each curve is drawn as segments joining neighbouring tones, so it needs at least two points.
    for (int i = 1; i < points; ++i)
      for (int t = -1; t <= 1; ++t)  // three pixels wide
        ctx.drawLine({x(hz[i - 1]), y((*l.v)[i - 1]) + t}, {x(hz[i]), y((*l.v)[i]) + t}, l.colour);
    // Each legend entry sits 18 pixels below the one before, in the top right corner.
    const double lx = w - right - 150.0, ly = top + 18.0 + 18.0 * legend++;
    ctx.fillRect({lx, ly - 6.0, 24.0, 3.0}, l.colour);
    plat::drawText(ctx, font, l.name, {lx + 30.0, ly}, axis);
  }
  // The exit status is 0 on success, 1 when the PNG cannot be written, and 2 on a usage error.
  if (!bmp.savePNG(out)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
