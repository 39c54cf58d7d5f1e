// The Zuno 2D CAD as the link drives it: its automation object, created by
// class name, gives the application object, whose document carries the
// members for selection, picking, snapping, reading and adding figures.
//
// Every member may fail (no such object, CAD gone, call refused): it then
// throws AutomationError. Outputs are filled through reference arguments.
// A position is a 32-bit number that stands for one figure; 0 is none.
// Coordinates are drawing units, angles degrees counter-clockwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace lmx::quenby {

inline constexpr std::string_view kZunoClassName = "zwDrawCAD.Object";

using Position = std::int32_t;

// Figure kinds as GetKind gives them.
inline constexpr std::int32_t kKindLine = 1;
inline constexpr std::int32_t kKindCircle = 2;
inline constexpr std::int32_t kKindArc = 4;
inline constexpr std::int32_t kKindPolyline = 64;
inline constexpr std::int32_t kKindGroup = 1024;

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document object.
class ZunoDoc {
 public:
  virtual ~ZunoDoc() = default;

  // Selection by the user: -1 while selecting; positive when finished with
  // figures selected; any other value when nothing was selected.
  virtual void SelectStart() = 0;
  virtual std::int32_t GetSelectStatus() = 0;
  virtual Position GetSelectHeadPosition() = 0;
  virtual Position GetSelectTailPosition() = 0;
  virtual Position GetSelectNextPosition(Position pos) = 0;
  virtual void SelectEnd() = 0;
  // Waits until the user touches one figure: its position, 0 for none.
  virtual Position GetTouchPrimitive() = 0;

  virtual std::int32_t GetKind(Position pos) = 0;
  virtual void GetLine(Position pos, double& x1, double& y1, double& x2, double& y2) = 0;
  virtual void GetCircle(Position pos, double& cx, double& cy, double& r) = 0;
  virtual void GetArc(Position pos, double& cx, double& cy, double& r, double& start, double& end) = 0;
  // Type 0 is the straight polyline.
  virtual void GetPolyLineType(Position pos, std::int16_t& type) = 0;
  virtual void GetPolyLineCount(Position pos, std::int32_t& count) = 0;
  virtual void GetPolyLinepoint(Position pos, std::int16_t index, double& x, double& y) = 0;
  virtual std::int32_t GetGroupCount(Position group) = 0;
  virtual Position GetGroupHeadPosition(Position group) = 0;
  virtual Position GetGroupTailPosition(Position group) = 0;
  virtual Position GetGroupNextPosition(Position group, Position member) = 0;

  // Waits for a point given with the CAD's snapping: non-zero when given.
  virtual std::int32_t GetSnapPoint(double& x, double& y) = 0;

  // Figures added from now on go to this layer.
  virtual void SetModalLayer(std::int32_t layer) = 0;
  virtual void AddLine(double x1, double y1, double x2, double y2) = 0;
  virtual void AddCircle(double cx, double cy, double r) = 0;
  virtual void AddArc(double cx, double cy, double r, double start, double end) = 0;
};

// The application object.
class ZunoApp {
 public:
  virtual ~ZunoApp() = default;
  // Shows the text as the CAD's prompt.
  virtual void SetMessage(std::string_view text) = 0;
  virtual std::shared_ptr<ZunoDoc> GetDoc() = 0;
};

// The created automation object.
class ZunoObject {
 public:
  virtual ~ZunoObject() = default;
  virtual std::shared_ptr<ZunoApp> Application() = 0;
};

// Creates the automation object of a class name; throws AutomationError
// when it cannot be created.
using ObjectFactory = std::function<std::unique_ptr<ZunoObject>(std::string_view class_name)>;

}  // namespace lmx::quenby
