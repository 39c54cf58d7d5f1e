// A figure reader's sink that keeps the rows and counts the circles.
#pragma once

#include <vector>

#include "main_program/cad_exchange/dxf_reader.h"

namespace lmx::test_support {

struct FigureRows final : dxf::FigureSink {
  void row(long, const dxf::FigureRow& r) override { rows.push_back(r); }
  void circle(long, double, double, double) override { ++circles; }
  std::vector<dxf::FigureRow> rows;
  int circles = 0;
};

}  // namespace lmx::test_support
