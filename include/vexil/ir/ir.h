// The whole IR core in one include.
#pragma once

#include "vexil/ir/attributes.h"
#include "vexil/ir/block.h"
#include "vexil/ir/builder.h"
#include "vexil/ir/context.h"
#include "vexil/ir/diagnostics.h"
#include "vexil/ir/dialect.h"
#include "vexil/ir/location.h"
#include "vexil/ir/operation.h"
#include "vexil/ir/region.h"
#include "vexil/ir/symbol_table.h"
#include "vexil/ir/types.h"
#include "vexil/ir/value.h"
