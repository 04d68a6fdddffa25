/*
 * Reduces an RGBA picture to palette indices within first..last, with index 0 for transparent
 * pixels. Slots are first divided into fixed ones, kept from another palette or given outright,
 * and free ones. The opaque pixels are then counted in a histogram, from which find_new_colours
 * picks at most as many new colours as there are free slots. Finally each opaque pixel takes the
 * nearest colour among the fixed and newly filled slots, without dithering. Colours are compared
 * at DAC precision throughout, so two that would look the same on the DAC count as one.
 */
#include "quantize.h"

#include <libimagequant.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

namespace kbart {
namespace {

// Colour at 6-bit DAC precision, expanded to 8 bits as the PLTE stores it.
Rgb to_dac_precision(Rgb c) {
  // Repeating the conversion changes nothing: 128 becomes DAC value 32 and then 130, and 130 gives
  // 32 again. Colours can therefore be compared exactly once they have passed through here.
  return Rgb{dac_to_8bit(to_dac(c.r)), dac_to_8bit(to_dac(c.g)), dac_to_8bit(to_dac(c.b))};
}

// Packs a colour as 0xRRGGBB, so the ordered histogram runs by red, then green, then blue, and
// results do not depend on pixel order.
uint32_t key_of(Rgb c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// Weighted squared distance; green counts most, blue least, as the eye sees them.
int distance(Rgb a, Rgb b) {
  // A difference of 10 costs 300 in red, 400 in green and 200 in blue. The largest possible sum, 9
  // * 255 * 255 = 585225, fits an int.
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// One deleter with an overload for each libimagequant handle, so every early return below releases
// what was created so far.
struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Finds up to `wanted` new colours for the histogram, given colours that are there already.
bool find_new_colours(const std::map<uint32_t, int>& histogram, const std::vector<Rgb>& present,
                      int wanted, std::vector<Rgb>& found, std::string& error) {
  // With no free slots or no opaque pixels there is nothing to find, and an empty result counts as
  // success.
  found.clear();
  if (wanted <= 0 || histogram.empty()) return true;
  // When every colour fits, take them as they are (already at DAC precision).
  std::vector<Rgb> missing;
  for (const auto& [key, count] : histogram) {
    Rgb c{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
          static_cast<uint8_t>(key)};
    if (std::find(present.begin(), present.end(), c) == present.end()) missing.push_back(c);
  }
  // The exact case skips the quantiser, so a picture with few enough colours keeps them unchanged.
  // Colours already in fixed slots do not count against wanted.
  if (static_cast<int>(missing.size()) <= wanted) {
    found = missing;
    return true;
  }
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  // The quantiser wants at least two colours; extra ones are trimmed below.
  const int total = std::clamp(wanted + static_cast<int>(present.size()), 2, 256);
  // Speed 1 is the slowest and most careful setting. Posterization 2 makes the library ignore the
  // two lowest bits of a component, in line with 6-bit output.
  if (!attr || liq_set_max_colors(attr.get(), total) != LIQ_OK ||
      liq_set_speed(attr.get(), 1) != LIQ_OK ||
      liq_set_min_posterization(attr.get(), 2) != LIQ_OK) {
    error = "the quantiser cannot be set up";
    return false;
  }
  std::unique_ptr<liq_histogram, LiqDeleter> hist(liq_histogram_create(attr.get()));
  std::vector<liq_histogram_entry> entries;
  entries.reserve(histogram.size());
  for (const auto& [key, count] : histogram) {
    liq_histogram_entry e;
    e.color = liq_color{static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 8),
                        static_cast<unsigned char>(key), 255};
    // The pixel count is the weight, so common colours pull the palette more than rare ones.
    e.count = static_cast<unsigned>(count);
    entries.push_back(e);
  }
  if (!hist || liq_histogram_add_colors(hist.get(), attr.get(), entries.data(),
                                        static_cast<int>(entries.size()), 0.0) != LIQ_OK) {
    error = "the quantiser cannot take the colours";
    return false;
  }
  // Telling the quantiser about the fixed colours stops it from spending new ones on shades they
  // already cover.
  for (Rgb c : present) {
    if (liq_histogram_add_fixed_color(hist.get(), liq_color{c.r, c.g, c.b, 255}, 0.0) != LIQ_OK) {
      error = "the quantiser cannot take the fixed colours";
      return false;
    }
  }
  liq_result* raw = nullptr;
  if (liq_histogram_quantize(hist.get(), attr.get(), &raw) != LIQ_OK) {
    error = "quantisation failed";
    return false;
  }
  std::unique_ptr<liq_result, LiqDeleter> result(raw);
  // The palette belongs to result and is valid only while result lives.
  const liq_palette* pal = liq_get_palette(result.get());
  for (unsigned i = 0; i < pal->count; ++i) {
    // Rounding to DAC precision can make two palette entries equal, or equal to a fixed colour.
    // Such duplicates are skipped, so found may end up shorter than wanted.
    Rgb c = to_dac_precision(Rgb{pal->entries[i].r, pal->entries[i].g, pal->entries[i].b});
    if (std::find(present.begin(), present.end(), c) != present.end()) continue;
    if (std::find(found.begin(), found.end(), c) != found.end()) continue;
    found.push_back(c);
  }
  // The quantiser may return more colours than are free when some fixed colours were merged;
  // keep the ones that serve the most pixels.
  if (static_cast<int>(found.size()) > wanted) {
    // Each histogram colour votes for its nearest found colour with its pixel count. The
    // most-voted ones are kept, and the stable sort leaves ties in the quantiser's order.
    std::vector<long> served(found.size(), 0);
    for (const auto& [key, count] : histogram) {
      Rgb c{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
            static_cast<uint8_t>(key)};
      size_t best = 0;
      int best_d = std::numeric_limits<int>::max();
      for (size_t i = 0; i < found.size(); ++i) {
        int d = distance(c, found[i]);
        if (d < best_d) best_d = d, best = i;
      }
      served[best] += count;
    }
    std::vector<size_t> order(found.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return served[a] > served[b]; });
    std::vector<Rgb> kept;
    kept.reserve(wanted);
    for (int i = 0; i < wanted; ++i) kept.push_back(found[order[i]]);
    found = kept;
  }
  return true;
}

}  // namespace

bool quantize_image(const RgbaImage& input, const QuantizeOptions& options, IndexedImage& out,
                    std::string& error) {
  const int first = options.first, last = options.last;
  // Since first is at least 1, index 0 can never be a candidate below and stays reserved for
  // transparency.
  if (first < 1 || last > 255 || first > last) {
    error = "colour range must lie within 1-255 with first <= last (0 is the transparent colour)";
    return false;
  }
  Rect area{0, 0, input.width, input.height};
  if (options.crop) {
    area = *options.crop;
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
        area.x + area.width > input.width || area.y + area.height > input.height) {
      error = "crop area lies outside the " + std::to_string(input.width) + "x" +
              std::to_string(input.height) + " picture";
      return false;
    }
  }

  // Which slots of first..last hold fixed colours, and which are free.
  std::array<bool, 256> fixed_slot{};
  std::array<Rgb, 256> palette{};
  if (options.palette_from) {
    palette = options.palette_from->palette;
    // Without a kept range, the whole of first..last is fixed. No slot is then free, and the
    // picture is simply mapped onto the other file's colours.
    int kf = options.keep_first < 0 ? first : options.keep_first;
    int kl = options.keep_last < 0 ? last : options.keep_last;
    if (kf < first || kl > last || kf > kl) {
      error = "the kept range " + std::to_string(kf) + "-" + std::to_string(kl) +
              " must lie within " + std::to_string(first) + "-" + std::to_string(last);
      return false;
    }
    // With first..last = 16..31 and 16..19 kept, slots 20..31 are blanked and become free. Entries
    // outside 16..31 are copied from the other palette as they are.
    for (int i = kf; i <= kl; ++i) fixed_slot[i] = true;
    for (int i = first; i <= last; ++i) {
      palette[i] = fixed_slot[i] ? to_dac_precision(palette[i]) : Rgb{};
    }
  }
  // Runs after the kept range is set up, so a fixed colour replaces a kept one at the same index.
  // If an index is given twice, the last one wins.
  for (const FixedColour& f : options.fixed) {
    if (f.index < first || f.index > last) {
      error = "fixed colour index " + std::to_string(f.index) + " lies outside " +
              std::to_string(first) + "-" + std::to_string(last);
      return false;
    }
    fixed_slot[f.index] = true;
    palette[f.index] = to_dac_precision(f.colour);
  }

  // Gather the opaque colours, at DAC precision.
  out.width = area.width;
  out.height = area.height;
  // Every pixel starts as 0, so transparent ones need no further step.
  out.pixels.assign(static_cast<size_t>(area.width) * area.height, 0);
  std::vector<bool> opaque(out.pixels.size(), false);
  std::vector<Rgb> colours(out.pixels.size());
  std::map<uint32_t, int> histogram;
  long transparent = 0;
  int first_tx = -1, first_ty = -1;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const uint8_t* p =
          &input.rgba[(static_cast<size_t>(area.y + y) * input.width + area.x + x) * 4];
      const size_t i = static_cast<size_t>(y) * area.width + x;
      // Alpha 127 is transparent and 128 is opaque; partial alpha is not blended. With the opaque
      // option, alpha is ignored altogether.
      if (!options.opaque && p[3] < 128) {
        // Remembers only the first transparent pixel for the message below, in coordinates of the
        // cropped area.
        if (transparent++ == 0) first_tx = x, first_ty = y;
        continue;
      }
      opaque[i] = true;
      // Rounding before counting merges colours that differ by less than a DAC step: 128 and 129
      // both become 130.
      colours[i] = to_dac_precision(Rgb{p[0], p[1], p[2]});
      ++histogram[key_of(colours[i])];
    }
  }
  if (options.no_zero && transparent > 0) {
    error = std::to_string(transparent) + " pixels are transparent (alpha < 128), the first at (" +
            std::to_string(first_tx) + ", " + std::to_string(first_ty) +
            "), but the picture must not use colour 0";
    return false;
  }

  std::vector<Rgb> present;
  std::vector<int> free_slots;
  for (int i = first; i <= last; ++i) {
    if (fixed_slot[i]) {
      // Equal colours in several fixed slots are passed on once, yet every one of those slots
      // stays taken.
      if (std::find(present.begin(), present.end(), palette[i]) == present.end())
        present.push_back(palette[i]);
    } else {
      free_slots.push_back(i);
    }
  }
  std::vector<Rgb> fresh;
  if (!find_new_colours(histogram, present, static_cast<int>(free_slots.size()), fresh, error))
    return false;
  // New colours go into the free slots from dark to light, so a paint program shows ramps.
  std::stable_sort(fresh.begin(), fresh.end(), [](Rgb a, Rgb b) {
    // Integer luma weights, scaled by 1000: pure blue (29070) sorts before pure red (76245) and
    // pure green (149685).
    return 299 * a.r + 587 * a.g + 114 * a.b < 299 * b.r + 587 * b.g + 114 * b.b;
  });
  std::vector<int> candidates;
  for (int i = first; i <= last; ++i) {
    if (fixed_slot[i]) candidates.push_back(i);
  }
  for (size_t k = 0; k < fresh.size(); ++k) {
    // free_slots[k] stays in range because find_new_colours returns no more colours than there are
    // free slots.
    palette[free_slots[k]] = fresh[k];
    // Only filled slots become candidates. Free slots left over stay black in the palette, and no
    // pixel is mapped to them.
    candidates.push_back(free_slots[k]);
  }
  // Ascending order, together with the strict comparison in the search below, makes the lowest
  // index win among equal distances.
  std::sort(candidates.begin(), candidates.end());
  // The search below starts from candidates.front(), so the list must not be empty. A fully
  // transparent picture passes, as it never gets to the search.
  if (candidates.empty() && !histogram.empty()) {
    error = "no colour is free for the picture";
    return false;
  }

  // Map every opaque pixel to its nearest colour (the lowest index among equals).
  std::unordered_map<uint32_t, uint8_t> nearest;
  // The cache limits the search over all candidates to once for each distinct colour; further
  // pixels of that colour only look it up.
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    if (!opaque[i]) continue;
    const uint32_t key = key_of(colours[i]);
    auto it = nearest.find(key);
    if (it == nearest.end()) {
      int best = candidates.front();
      int best_d = std::numeric_limits<int>::max();
      for (int c : candidates) {
        int d = distance(colours[i], palette[c]);
        if (d < best_d) best_d = d, best = c;
      }
      it = nearest.emplace(key, static_cast<uint8_t>(best)).first;
    }
    out.pixels[i] = it->second;
  }
  out.palette = palette;
  out.palette_entries = 256;
  return true;
}

}  // namespace kbart
