/*
 * An in-memory CAD that serves the automation interfaces from its own tables. Figures sit in a map
 * keyed by position. Selections, touches and snap points are taken from queues filled in advance,
 * one entry per request. Every interface call is first recorded as a text entry, such as "GetKind
 * 8", in calls, and before_call can react to each entry. Add calls place the new figure on
 * modal_layer and also list it in added_, apart from the figures set up directly.
 */
#include "link_modules/zuno_link/zuno_memory.h"

#include <algorithm>

#include "platform/vbfmt.h"

namespace lmx::quenby {
namespace {

// The member after `pos` in a list; 0 after the last; a position that is not
// in the list is refused.
Position next_in(const std::vector<Position>& list, Position pos) {
  const auto it = std::find(list.begin(), list.end(), pos);
  if (it == list.end()) throw AutomationError("position not in the list");
  // For the list {8, 16}: next_in(list, 8) gives 16 and next_in(list, 16) gives 0.
  return it + 1 == list.end() ? 0 : *(it + 1);
}

// A pointer that does not own the object it points to.
template <typename T, typename U>
std::shared_ptr<T> unowned(U* p) {
  // The aliasing constructor with an empty owner gives a pointer that never deletes, so the
  // MemoryZuno must outlive every application and document pointer it hands out.
  return std::shared_ptr<T>(std::shared_ptr<void>(), static_cast<T*>(p));
}

class MemoryObject final : public ZunoObject {
 public:
  explicit MemoryObject(MemoryZuno& cad) : cad_(cad) {}
  std::shared_ptr<ZunoApp> Application() override { return cad_.application(); }

 private:
  MemoryZuno& cad_;
};

}  // namespace

std::string call_number(double v) { return vb::general(v, 15); }

Position MemoryZuno::add(ZunoFigure figure, bool by_call) {
  const Position pos = next_;
  // Positions grow in steps of 8, and order_ keeps them in the order the figures were added.
  next_ += 8;
  figures_.emplace(pos, std::move(figure));
  order_.push_back(pos);
  if (by_call) added_.push_back(pos);
  return pos;
}

Position MemoryZuno::add_figure(ZunoFigure figure) { return add(std::move(figure), false); }

Position MemoryZuno::line(double x1, double y1, double x2, double y2) {
  ZunoFigure f;
  f.kind = kKindLine;
  f.v[0] = x1, f.v[1] = y1, f.v[2] = x2, f.v[3] = y2;
  return add_figure(f);
}

Position MemoryZuno::circle(double cx, double cy, double r) {
  ZunoFigure f;
  f.kind = kKindCircle;
  f.v[0] = cx, f.v[1] = cy, f.v[2] = r;
  return add_figure(f);
}

Position MemoryZuno::arc(double cx, double cy, double r, double start, double end) {
  ZunoFigure f;
  f.kind = kKindArc;
  f.v[0] = cx, f.v[1] = cy, f.v[2] = r, f.v[3] = start, f.v[4] = end;
  return add_figure(f);
}

Position MemoryZuno::polyline(std::int16_t type, std::vector<ZunoPoint> points) {
  ZunoFigure f;
  f.kind = kKindPolyline;
  f.poly_type = type;
  f.points = std::move(points);
  return add_figure(std::move(f));
}

Position MemoryZuno::group(std::vector<Position> members) {
  ZunoFigure f;
  f.kind = kKindGroup;
  f.members = std::move(members);
  return add_figure(std::move(f));
}

Position MemoryZuno::other(std::int32_t kind) {
  ZunoFigure f;
  f.kind = kind;
  return add_figure(f);
}

const ZunoFigure* MemoryZuno::figure(Position pos) const {
  const auto it = figures_.find(pos);
  return it == figures_.end() ? nullptr : &it->second;
}

void MemoryZuno::select(std::vector<Position> picked, int busy_polls) {
  ZunoSelection s;
  // The status is the count of picked positions, so an empty list finishes the selection with 0,
  // meaning nothing was selected.
  s.status = static_cast<std::int32_t>(picked.size());
  s.picked = std::move(picked);
  // GetSelectStatus answers -1 this many times before the status.
  s.busy_polls = busy_polls;
  selections.push_back(std::move(s));
}

ObjectFactory MemoryZuno::factory() {
  // The factory captures this, so the MemoryZuno must outlive it; it throws while creatable is
  // false or for any other class name.
  return [this](std::string_view class_name) -> std::unique_ptr<ZunoObject> {
    if (!creatable || class_name != kZunoClassName) throw AutomationError("cannot create the object");
    return std::make_unique<MemoryObject>(*this);
  };
}

std::vector<std::string> MemoryZuno::calls_of(std::string_view member) const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.compare(0, member.size(), member) == 0 && (c.size() == member.size() || c[member.size()] == ' '))
      out.push_back(c);
  return out;
}

void MemoryZuno::call(std::string entry) {
  calls.push_back(entry);
  // The entry is recorded before before_call runs, so a hook that throws still leaves the call in
  // calls.
  if (before_call) before_call(entry);
}

const ZunoFigure& MemoryZuno::of_kind(Position pos, std::int32_t kind) const {
  const ZunoFigure* f = figure(pos);
  if (f == nullptr) throw AutomationError("no figure at position " + std::to_string(pos));
  if (f->kind != kind) throw AutomationError("figure of another kind at position " + std::to_string(pos));
  return *f;
}

void MemoryZuno::SetMessage(std::string_view text) {
  call("SetMessage " + std::string(text));
  message = text;
}

std::shared_ptr<ZunoApp> MemoryZuno::application() {
  call("Application");
  return unowned<ZunoApp>(this);
}

std::shared_ptr<ZunoDoc> MemoryZuno::GetDoc() {
  call("GetDoc");
  return unowned<ZunoDoc>(this);
}

void MemoryZuno::SelectStart() {
  call("SelectStart");
  // With no selection queued, a default ZunoSelection is used.
  if (selections.empty()) {
    selecting_ = ZunoSelection{};
  } else {
    selecting_ = std::move(selections.front());
    selections.pop_front();
  }
}

std::int32_t MemoryZuno::GetSelectStatus() {
  call("GetSelectStatus");
  if (!selecting_) throw AutomationError("no selection running");
  // Each busy poll uses up one of busy_polls: with busy_polls 2 the answers are -1, -1 and then
  // the status.
  if (selecting_->busy_polls > 0) {
    --selecting_->busy_polls;
    return -1;
  }
  return selecting_->status;
}

Position MemoryZuno::GetSelectHeadPosition() {
  call("GetSelectHeadPosition");
  if (!selecting_) throw AutomationError("no selection running");
  return selecting_->picked.empty() ? 0 : selecting_->picked.front();
}

Position MemoryZuno::GetSelectTailPosition() {
  call("GetSelectTailPosition");
  if (!selecting_) throw AutomationError("no selection running");
  return selecting_->picked.empty() ? 0 : selecting_->picked.back();
}

Position MemoryZuno::GetSelectNextPosition(Position pos) {
  call("GetSelectNextPosition " + std::to_string(pos));
  if (!selecting_) throw AutomationError("no selection running");
  return next_in(selecting_->picked, pos);
}

void MemoryZuno::SelectEnd() {
  call("SelectEnd");
  // After SelectEnd, every selection query throws until the next SelectStart.
  selecting_.reset();
}

Position MemoryZuno::GetTouchPrimitive() {
  call("GetTouchPrimitive");
  if (touches.empty()) return 0;
  const Position pos = touches.front();
  touches.pop_front();
  return pos;
}

std::int32_t MemoryZuno::GetKind(Position pos) {
  call("GetKind " + std::to_string(pos));
  if (pos == 0) return 0;  // no figure: no kind
  const ZunoFigure* f = figure(pos);
  if (f == nullptr) throw AutomationError("no figure at position " + std::to_string(pos));
  return f->kind;
}

void MemoryZuno::GetLine(Position pos, double& x1, double& y1, double& x2, double& y2) {
  call("GetLine " + std::to_string(pos));
  const ZunoFigure& f = of_kind(pos, kKindLine);
  x1 = f.v[0], y1 = f.v[1], x2 = f.v[2], y2 = f.v[3];
}

void MemoryZuno::GetCircle(Position pos, double& cx, double& cy, double& r) {
  call("GetCircle " + std::to_string(pos));
  const ZunoFigure& f = of_kind(pos, kKindCircle);
  cx = f.v[0], cy = f.v[1], r = f.v[2];
}

void MemoryZuno::GetArc(Position pos, double& cx, double& cy, double& r, double& start, double& end) {
  call("GetArc " + std::to_string(pos));
  const ZunoFigure& f = of_kind(pos, kKindArc);
  cx = f.v[0], cy = f.v[1], r = f.v[2], start = f.v[3], end = f.v[4];
}

void MemoryZuno::GetPolyLineType(Position pos, std::int16_t& type) {
  call("GetPolyLineType " + std::to_string(pos));
  type = of_kind(pos, kKindPolyline).poly_type;
}

void MemoryZuno::GetPolyLineCount(Position pos, std::int32_t& count) {
  call("GetPolyLineCount " + std::to_string(pos));
  count = static_cast<std::int32_t>(of_kind(pos, kKindPolyline).points.size());
}

void MemoryZuno::GetPolyLinepoint(Position pos, std::int16_t index, double& x, double& y) {
  call("GetPolyLinepoint " + std::to_string(pos) + " " + std::to_string(index));
  const ZunoFigure& f = of_kind(pos, kKindPolyline);
  // Indexes outside 0 to size-1 throw, as a refused call would.
  if (index < 0 || static_cast<std::size_t>(index) >= f.points.size()) throw AutomationError("no such point");
  x = f.points[index].x;
  y = f.points[index].y;
}

std::int32_t MemoryZuno::GetGroupCount(Position group) {
  call("GetGroupCount " + std::to_string(group));
  return static_cast<std::int32_t>(of_kind(group, kKindGroup).members.size());
}

Position MemoryZuno::GetGroupHeadPosition(Position group) {
  call("GetGroupHeadPosition " + std::to_string(group));
  const auto& m = of_kind(group, kKindGroup).members;
  return m.empty() ? 0 : m.front();
}

Position MemoryZuno::GetGroupTailPosition(Position group) {
  call("GetGroupTailPosition " + std::to_string(group));
  const auto& m = of_kind(group, kKindGroup).members;
  return m.empty() ? 0 : m.back();
}

Position MemoryZuno::GetGroupNextPosition(Position group, Position member) {
  call("GetGroupNextPosition " + std::to_string(group) + " " + std::to_string(member));
  return next_in(of_kind(group, kKindGroup).members, member);
}

std::int32_t MemoryZuno::GetSnapPoint(double& x, double& y) {
  call("GetSnapPoint");
  // An empty queue or an empty entry both count as no point given and leave x and y unchanged.
  if (snaps.empty()) return 0;
  const std::optional<ZunoPoint> p = snaps.front();
  snaps.pop_front();
  if (!p) return 0;
  x = p->x;
  y = p->y;
  return 1;
}

void MemoryZuno::SetModalLayer(std::int32_t layer) {
  call("SetModalLayer " + std::to_string(layer));
  modal_layer = layer;
}

void MemoryZuno::AddLine(double x1, double y1, double x2, double y2) {
  call("AddLine " + call_number(x1) + " " + call_number(y1) + " " + call_number(x2) + " " + call_number(y2));
  ZunoFigure f;
  f.kind = kKindLine;
  f.v[0] = x1, f.v[1] = y1, f.v[2] = x2, f.v[3] = y2;
  // The layer is the modal layer at the time of the call, so a SetModalLayer affects only figures
  // added after it.
  f.layer = modal_layer;
  add(f, true);
}

void MemoryZuno::AddCircle(double cx, double cy, double r) {
  call("AddCircle " + call_number(cx) + " " + call_number(cy) + " " + call_number(r));
  ZunoFigure f;
  f.kind = kKindCircle;
  f.v[0] = cx, f.v[1] = cy, f.v[2] = r;
  f.layer = modal_layer;
  add(f, true);
}

void MemoryZuno::AddArc(double cx, double cy, double r, double start, double end) {
  call("AddArc " + call_number(cx) + " " + call_number(cy) + " " + call_number(r) + " " + call_number(start) + " " +
       call_number(end));
  ZunoFigure f;
  f.kind = kKindArc;
  f.v[0] = cx, f.v[1] = cy, f.v[2] = r, f.v[3] = start, f.v[4] = end;
  f.layer = modal_layer;
  add(f, true);
}

}  // namespace lmx::quenby
