// The isometric dimension and the balloon.
#include <cmath>
#include <optional>

#include "platform/text.h"
#include "platform/vbfmt.h"
#include "toolbar/draxel.h"

namespace lmx::draxel {
namespace {

using forms::MsgButtons;
using forms::MsgIcon;

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct P {
  double x = 0, y = 0;
};

P along(P s, double l, double deg) { return {s.x + l * dir(deg).x, s.y + l * dir(deg).y}; }
std::string hash6(P p) { return pt_hash6(p.x, p.y); }

}  // namespace

bool read_id_point(std::string_view t, double& x, double& y) {
  const auto last_id = t.rfind("_id");
  if (last_id != std::string_view::npos) t.remove_prefix(last_id + 3);
  const auto px = t.find("X ="), py = t.find("Y ="), pz = t.find("Z =");
  if (px == std::string_view::npos || py == std::string_view::npos || pz == std::string_view::npos) return false;
  if (py <= px + 3 || pz <= py + 3) return false;
  x = vb::val(t.substr(px + 3, py - px - 3));
  y = vb::val(t.substr(py + 3, pz - py - 3));
  return true;
}

bool read_lastpoint(std::string_view t, double& x, double& y) {
  const std::string tail = text::u8_last(t, 60);
  const auto at = tail.find("新しい値");
  if (at == std::string::npos) return false;
  const std::string_view rest = std::string_view(tail).substr(at + std::string_view("新しい値").size());
  const auto lt = rest.find('<'), c1 = rest.find(',');
  if (lt == std::string_view::npos || c1 == std::string_view::npos || c1 <= lt + 1) return false;
  const auto c2 = rest.find(',', c1 + 1);
  if (c2 == std::string_view::npos || c2 <= c1 + 1) return false;
  x = vb::val(rest.substr(lt + 1, c1 - lt - 1));
  y = vb::val(rest.substr(c1 + 1, c2 - c1 - 1));
  return true;
}

namespace {

// A number's digits, signs, point and exponent letters as their full-width
// characters, for a number given back in the width it was typed in.
std::string full_width_number(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char h : text) {
    if (!((h >= '0' && h <= '9') || h == '+' || h == '-' || h == '.' || h == 'e' || h == 'E')) {
      out += h;
      continue;
    }
    // Full-width forms stand where ASCII does, from U+FF01 for "!".
    const char32_t c = U'\uFF01' + static_cast<char32_t>(h - '!');
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

std::string increment_text(const std::string& s) {
  // In the width the user typed: full-width digits give full-width ones.
  if (vb::is_numeric(s)) {
    const std::string next = num(vb::val(s) + 1);
    return vb::half_width_number(s) == s ? next : full_width_number(next);
  }
  const unsigned char first = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
  if (first > 64 && first < 122) return std::string(1, static_cast<char>(first + 1));
  // A full-width letter from "Ａ" to "ｙ" (U+FF21 to U+FF59): EF BC A1 to EF BD 99.
  if (s.size() >= 3 && first == 0xEF) {
    const char32_t c = 0xF000 | (char32_t(static_cast<unsigned char>(s[1])) & 0x3F) << 6 |
                       (char32_t(static_cast<unsigned char>(s[2])) & 0x3F);
    if (c >= 0xFF21 && c < 0xFF5A) {
      const char32_t n = c + 1;
      return {static_cast<char>(0xEF), static_cast<char>(0x80 | ((n >> 6) & 0x3F)), static_cast<char>(0x80 | (n & 0x3F))};
    }
  }
  return s;
}

void Draxel::dim_step(const std::string& t) {
  double x = 0, y = 0;
  switch (util_state) {
    case 1:
      type("\x1b\x1b_id");
      util_state = 2;
      return;
    case 2:
      if (read_id_point(t, x, y)) {
        pt_x[1] = x, pt_y[1] = y;
        util_state = 3;
      }
      return;
    case 3:
      type("\x1b\x1b_id");
      util_state = 4;
      return;
    case 4:
      // A second point within one unit of the first is taken for the same pick.
      if (read_id_point(t, x, y) && std::hypot(x - pt_x[1], y - pt_y[1]) > 1) {
        pt_x[2] = x, pt_y[2] = y;
        util_state = 5;
      }
      return;
    case 5:
      type("\x1b\x1b_DIM ALI NON " + pt(pt_x[1], pt_y[1]) + " NON " + pt(pt_x[2], pt_y[2]) + " T");
      util_state = 6;
      return;
    case 6:
      if (ends_with(t, "/寸法値角度(A)]:") || ends_with(t, "=寸法値角度):")) {
        type("\x1b\x1bLASTPOINT ");
        util_state = 7;
      }
      return;
    case 7: {
      if (!read_lastpoint(t, x, y)) return;
      pt_x[3] = x, pt_y[3] = y;
      pt_x[4] = (pt_x[1] + pt_x[2]) / 2, pt_y[4] = (pt_y[1] + pt_y[2]) / 2;
      const double g1 = axis_snap(ang_deg(pt_x[2] - pt_x[1], pt_y[2] - pt_y[1]), view);
      const double raw2 = ang_deg(pt_x[3] - pt_x[4], pt_y[3] - pt_y[4]);
      const double g = normalise_dir(raw2);
      double g2 = axis_snap(raw2, view);
      // A dimension line offset along the measured axis gets the slant of
      // another axis.
      if (g1 == g2) {
        const double d3 = view.axis_ang[3], d4 = view.axis_ang[4], d5 = view.axis_ang[5];
        if (g1 == d5) g2 = d3;
        if (g1 == d3) g2 = d5;
        if (g1 == d4) g2 = 90 > g ? d3 : d5;
      }
      type("_DIM OB L  " + num(g2));
      util_state = 9;
      return;
    }
    case 9:
      util_state = 10;
      return;
    case 10:
      util_state = 1;
      return;
    default:
      return;
  }
}

std::optional<Draxel::BalloonValues> Draxel::balloon_values(bool at_draw) {
  const std::string tail = at_draw ? std::string("\r") + kBalloonNotDrawn : std::string();
  const auto refuse = [&](const std::string& message, forms::TextBox& box) {
    forms::refuse(box, {message + tail, kBalloonTitle, MsgIcon::Exclamation});
    return false;
  };
  // A box's own message where it has one, else the one rule's.
  const auto take = [&](double& out, forms::TextBox& box, const forms::Label& name, const ValueRange& range,
                        const char* not_above_0 = nullptr) {
    if (const std::optional<double> v = forms::box_value(box, range)) {
      out = *v;
      return true;
    }
    const bool at_most_0 = vb::is_numeric(box.text()) && vb::val(box.text()) <= 0;
    return refuse(at_most_0 && not_above_0 ? std::string(not_above_0) : forms::bad_value_message(name.caption(), range),
                  box);
  };
  const auto scaled_name = [&](const forms::Label& name) { return name.caption() + "×" + Label6.caption(); };
  // The radius and the text height are typed as numbers: each, as AutoCAD
  // reads it back, lies within the range of its box's value times the scale
  // (the radius is half of it).
  const auto typed_size = [&](double typed, double share, const forms::Label& name) {
    const ValueRange typed_range{kTypedSize.low * share, kTypedSize.high * share};
    return typed_range.contains(vb::val(num(typed))) ||
           refuse(forms::bad_value_message(scaled_name(name), kTypedSize), TxtBai);
  };

  BalloonValues v;
  // A control character would act in AutoCAD instead of being written.
  for (char ch : TxtM.text())
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) v.words += ch;
  if (v.words.empty() && !refuse("記入文字がありません", TxtM)) return std::nullopt;
  if (!take(v.height, TxtH, Label5, kToolSize, "文字高さが０かマイナスになっています")) return std::nullopt;
  if (!take(v.diameter, TxtR, Label2, kToolSize)) return std::nullopt;
  if (v.height > v.diameter && !refuse("バルーン径が文字高さより小さくなっています", TxtR)) return std::nullopt;
  if (!take(v.scale, TxtBai, Label6, kToolSize, "倍率が０かマイナスになっています") ||
      !take(v.arrow_len, TxtL, Label4, kToolLength) || !take(v.arrow_ang, TxtA, Label1, kToolLength))
    return std::nullopt;
  v.text_height = v.height * v.scale;
  v.radius = v.diameter * v.scale / 2;
  v.arrow = v.arrow_len * v.scale;
  if (!typed_size(v.text_height, 1, Label5) || !typed_size(v.radius, 0.5, Label2)) return std::nullopt;
  // The arrow's ends are typed as points: a drawn arrow is not shorter than
  // the last decimal of a typed coordinate.
  const ValueRange none{-kDrawingValueLimit, 0};
  if (ChkArrow.value() != 0 ? !kToolLength.contains(v.arrow)
                            : !none.contains(v.arrow) && !kDrawnArrow.contains(v.arrow)) {
    const std::string range = ChkArrow.value() != 0 ? kToolLength.words() : either_range_words(none, kDrawnArrow);
    if (!refuse(forms::bad_value_message(scaled_name(Label4), range), TxtBai)) return std::nullopt;
  }
  return v;
}

void Draxel::balloon_draw() {
  // No tick while a refusal is shown.
  Tmr_BALLOON.set_enabled(false);
  const std::optional<BalloonValues> v = balloon_values(true);
  if (!v) return stop(Command::balloon, -4);
  Tmr_BALLOON.set_enabled(true);
  const double arrow = v->arrow, opening = v->arrow_ang;
  const double r = v->radius, h = v->text_height;
  const std::string& words = v->words;

  const P s1{seg_tbl.x1[1], seg_tbl.y1[1]};
  const double dx = seg_tbl.x2[1] - s1.x, dy = seg_tbl.y2[1] - s1.y;
  const double l = std::hypot(dx, dy);
  const double g = 15 * std::floor(ang_deg(dx, dy) / 15 + 0.5);
  const P centre = along(s1, l, g);
  const P leader_end = along(s1, l - r, g);
  const P barb1 = along(s1, arrow, g + opening / 2), barb2 = along(s1, arrow, g - opening / 2);
  seg_tbl.x1[2] = s1.x, seg_tbl.y1[2] = s1.y, seg_tbl.x2[2] = barb1.x, seg_tbl.y2[2] = barb1.y;
  seg_tbl.x1[3] = s1.x, seg_tbl.y1[3] = s1.y, seg_tbl.x2[3] = barb2.x, seg_tbl.y2[3] = barb2.y;
  seg_tbl.x1[4] = centre.x, seg_tbl.y1[4] = centre.y;

  std::string line;
  if (l - r > 0) {
    line += "_LINE NON " + hash6(s1) + " NON " + hash6(leader_end) + "  ";
    if (arrow > 0 && ChkArrow.value() == 0) {
      line += " NON " + hash6(s1) + " NON " + hash6(barb1) + "  ";
      line += " NON " + hash6(s1) + " NON " + hash6(barb2) + "  ";
    }
  }
  if (ChkMaru.value() == 0) line += "_CIRCLE NON " + hash6(centre) + " " + num(r) + " ";
  line += "_TEXT J M NON " + hash6(centre) + " " + num(h) + "  " + words;
  type("\x1b\x1b" + line);

  if (ChkInc.value() == 1) TxtM.set_text(increment_text(TxtM.text()));
  util_state = 1;
}

}  // namespace lmx::draxel
