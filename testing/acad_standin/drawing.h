// The stand-in AutoCAD's drawing: lines, circles, arcs and polylines on
// layers, numbered in the order they were made, read from and written to DXF.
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
  enum class Kind { line, circle, arc, polyline };
  Kind kind = Kind::line;
  int id = 0;               // 1, 2, ... in the order the objects were made
  std::string layer = "0";
  std::optional<int> color; // DXF colour number; none: by layer
  std::vector<Vertex> pts;  // line: two ends; circle and arc: the centre; polyline: its vertices
  double radius = 0;
  double start_angle = 0, end_angle = 0;  // arc, degrees
  bool closed = false;                    // polyline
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
// $ACADVER, the ENTITIES section and EOF.
std::string write_dxf(const std::vector<const Entity*>& objects, std::string_view acadver);

}  // namespace lmx::standin
