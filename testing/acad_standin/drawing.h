// The stand-in AutoCAD's drawing: lines, circles, arcs, polylines, ellipses,
// texts and aligned dimensions on layers, numbered in the order they were
// made, read from and written to DXF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmx::standin {

struct Vertex {
  double x = 0, y = 0;
  double bulge = 0;
};

struct Entity {
  enum class Kind { line, circle, arc, polyline, ellipse, text, dimension };
  Kind kind = Kind::line;
  int id = 0;               // 1, 2, ... in the order the objects were made
  std::string layer = "0";
  std::optional<int> color; // DXF colour number; none: by layer
  // line: two ends; circle, arc, ellipse: the centre; polyline: its vertices;
  // text: the insertion point; dimension: the dimension line's point, then
  // the two measured points
  std::vector<Vertex> pts;
  double radius = 0;
  double start_angle = 0, end_angle = 0;  // arc, degrees
  bool closed = false;                    // polyline
  double major_x = 0, major_y = 0;        // ellipse: the major axis end, from the centre
  double ratio = 1;                       // ellipse: minor to major
  // text: world z of the insertion point, height, middle justification, the
  // words, the normal of its plane and the world direction of its baseline
  double z = 0;
  double height = 0;
  bool middle = false;
  std::string words;                      // text; dimension: the text given ("" measured)
  double normal[3] = {0, 0, 1};
  double direction[3] = {1, 0, 0};
  double oblique = 0;                     // dimension, degrees (0: none)
};

// Moves, scales and turns objects: p -> origin + turn(scale * p) + shift.
struct Placement {
  double dx = 0, dy = 0;
  double scale = 1;
  double angle = 0;  // degrees
};

class Drawing {
 public:
  // Adds the object with the next number and its layer to the layer table.
  int add(Entity e);
  const std::vector<Entity>& entities() const { return entities_; }
  Entity* find(int id);
  std::vector<int> all_ids() const;
  void place(const std::vector<int>& ids, const Placement& p);
  // Removes the objects; returns how many there were.
  int erase(const std::vector<int>& ids);
  // The number of the last object made that is still there (0 when none).
  int last_id() const;

  const std::vector<std::string>& layers() const { return layers_; }
  bool has_layer(std::string_view name) const;
  void add_layer(const std::string& name);
  std::string current_layer = "0";

 private:
  std::vector<Entity> entities_;
  std::vector<std::string> layers_{"0"};
  int next_id_ = 1;
};

void place_entity(Entity& e, const Placement& p);

// The objects of the ENTITIES section of a DXF text (UTF-8): LINE, CIRCLE,
// ARC, POLYLINE with VERTEX and SEQEND, LWPOLYLINE. Other sections (also a
// second HEADER) and other object types are passed over.
std::vector<Entity> read_dxf(std::string_view text);

// A DXF text (UTF-8, CR LF) of the objects: a HEADER with the given
// $ACADVER and $DWGCODEPAGE ANSI_932, the ENTITIES section and EOF.
std::string write_dxf(const std::vector<const Entity*>& objects, std::string_view acadver);

}  // namespace lmx::standin
