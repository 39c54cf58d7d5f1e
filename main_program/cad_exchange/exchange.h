// What the CAD exchange and the floors above it up to the program object work
// on: the editing's bundle and the exchange values, bound like a Drawing.
#pragma once

#include "main_program/cad_exchange/exchange_state.h"
#include "main_program/editing/editing.h"

namespace lmx {

struct Exchange : Editing {
    template <class Whole>
    Exchange(Whole& w) : Editing(w), xchg(w.xchg) {}  // NOLINT(google-explicit-constructor)

    ExchangeState& xchg;
};

}  // namespace lmx
