// The window system of the programs, without a toolkit: include this to
// write a form (see form.h for the pattern).
#pragma once

#include "platform/forms/application.h"
#include "platform/forms/canvas.h"
#include "platform/forms/control.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/prompter.h"
#include "platform/forms/types.h"
