// Whole-drawing procedures of the drawing window on the fixed figures of all
// four layers: the "fixed figures exist" marks, the mirror ("確・鏡") and the
// 30-degree turn ("確・回"). The view fit to them is screen_after_open
// (fit_entry.h).
#pragma once

#include <functional>
#include <string_view>

#include "main_program/cad_exchange/exchange.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/prompter.h"

namespace lmx {

// The angle of the whole-drawing turn, degrees.
inline constexpr double kFixTurnDeg = 30.0;

// fix_exist := 1 and fix_unout := -1 when some layer holds figures, else
// fix_exist := 0.
void pfix_check(Exchange prog);

// A change of a point of the fixed figures, in place.
using EndMap = std::function<void(double& x, double& y)>;
// Every end point of every fixed figure changed by `to`.
void map_fixed_ends(FigureTables& fig, const EndMap& to);
// Whether `to` keeps every end point of every fixed figure within the drawing
// limit; when it does not, the user is told (kMsgFixedBeyondLimit) and the
// caller changes nothing.
bool fixed_change_fits(const FigureTables& fig, const EndMap& to, forms::Prompter& ui);
inline constexpr std::string_view kMsgFixedBeyondLimit =
    "この操作では確定図形の値が扱える範囲を超えます。\r\n図形は変更されませんでした。";

// x1 and x2 of every fixed figure negated.
void mirror_fixed(FigureTables& fig);
// Every end point of every fixed figure turned about the origin by `ang`
// radians, counter-clockwise (y up), in polar form.
void rotate_fixed(FigureTables& fig, double ang);

// Bodies of ChkFmirror and BtnFrotate: an undo snapshot, the change, the
// drawing marked as not yet output, the canvas cleared and the fixed
// figures drawn. Without the snapshot the user is told and nothing changes;
// so it is with a turn that would carry a value past the drawing limit.
void fix_mirror(const RedrawOf<Exchange>& r, forms::Prompter& ui);
void fix_rotate30(const RedrawOf<Exchange>& r, forms::Prompter& ui);

}  // namespace lmx
