// A Zuno 2D CAD held in memory: figures by position, a scripted user
// (selections, touches, snap points) and a record of every call. It serves
// the link's tests in-process and the stand-in CAD behind its socket.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link_modules/zuno_link/zuno_automation.h"

namespace lmx::quenby {

struct ZunoPoint {
  double x = 0.0, y = 0.0;
};

struct ZunoFigure {
  std::int32_t kind = 0;
  // Line x1 y1 x2 y2; circle cx cy r; arc cx cy r start end.
  double v[5] = {};
  std::int16_t poly_type = 0;
  std::vector<ZunoPoint> points;   // polyline
  std::vector<Position> members;   // group
  std::int32_t layer = 0;          // the modal layer it was added on
};

// One selection of the user, taken by SelectStart.
struct ZunoSelection {
  std::vector<Position> picked;
  std::int32_t status = 0;  // GetSelectStatus once the user has finished
  int busy_polls = 0;       // GetSelectStatus answers -1 this many times first
};

class MemoryZuno final : public ZunoApp, public ZunoDoc {
 public:
  // Figures; each gets the next position.
  Position add_figure(ZunoFigure figure);
  Position line(double x1, double y1, double x2, double y2);
  Position circle(double cx, double cy, double r);
  Position arc(double cx, double cy, double r, double start, double end);
  Position polyline(std::int16_t type, std::vector<ZunoPoint> points);
  Position group(std::vector<Position> members);
  Position other(std::int32_t kind);
  const ZunoFigure* figure(Position pos) const;
  // Positions in the order the figures were made.
  const std::vector<Position>& positions() const { return order_; }
  // Figures made by AddLine, AddCircle and AddArc, in order.
  const std::vector<Position>& added() const { return added_; }

  // The user. SelectStart takes the next selection (none: nothing selected),
  // GetTouchPrimitive the next touch (none: 0), GetSnapPoint the next point
  // (none or nullopt: no point given).
  std::deque<ZunoSelection> selections;
  std::deque<Position> touches;
  std::deque<std::optional<ZunoPoint>> snaps;
  // A selection of the given positions, finished after `busy_polls`.
  void select(std::vector<Position> picked, int busy_polls = 2);

  // False: the object cannot be created.
  bool creatable = true;
  // Creates objects that work on this CAD (which must outlive them).
  ObjectFactory factory();

  // Every call as "Member arg ...", in order; Application and GetDoc included.
  std::vector<std::string> calls;
  // Runs after a call was recorded and before it does anything; it may throw
  // AutomationError to make the call fail, or wait (the stand-in's user).
  std::function<void(const std::string& call)> before_call;
  // The calls of one member.
  std::vector<std::string> calls_of(std::string_view member) const;

  std::string message;            // the prompt last set
  std::int32_t modal_layer = 0;   // layer of the figures added

  // ZunoApp
  void SetMessage(std::string_view text) override;
  std::shared_ptr<ZunoDoc> GetDoc() override;
  // The object's Application member.
  std::shared_ptr<ZunoApp> application();

  // ZunoDoc
  void SelectStart() override;
  std::int32_t GetSelectStatus() override;
  Position GetSelectHeadPosition() override;
  Position GetSelectTailPosition() override;
  Position GetSelectNextPosition(Position pos) override;
  void SelectEnd() override;
  Position GetTouchPrimitive() override;
  std::int32_t GetKind(Position pos) override;
  void GetLine(Position pos, double& x1, double& y1, double& x2, double& y2) override;
  void GetCircle(Position pos, double& cx, double& cy, double& r) override;
  void GetArc(Position pos, double& cx, double& cy, double& r, double& start, double& end) override;
  void GetPolyLineType(Position pos, std::int16_t& type) override;
  void GetPolyLineCount(Position pos, std::int32_t& count) override;
  void GetPolyLinepoint(Position pos, std::int16_t index, double& x, double& y) override;
  std::int32_t GetGroupCount(Position group) override;
  Position GetGroupHeadPosition(Position group) override;
  Position GetGroupTailPosition(Position group) override;
  Position GetGroupNextPosition(Position group, Position member) override;
  std::int32_t GetSnapPoint(double& x, double& y) override;
  void SetModalLayer(std::int32_t layer) override;
  void AddLine(double x1, double y1, double x2, double y2) override;
  void AddCircle(double cx, double cy, double r) override;
  void AddArc(double cx, double cy, double r, double start, double end) override;

 private:
  void call(std::string entry);
  const ZunoFigure& of_kind(Position pos, std::int32_t kind) const;
  Position add(ZunoFigure figure, bool by_call);

  std::map<Position, ZunoFigure> figures_;
  std::vector<Position> order_;
  std::vector<Position> added_;
  Position next_ = 0x1000;
  std::optional<ZunoSelection> selecting_;
};

// A number as the call records show it: up to 15 significant digits.
std::string call_number(double v);

}  // namespace lmx::quenby
