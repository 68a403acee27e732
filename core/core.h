#pragma once
// The bookkeeping engine: everything a front end needs, with no user interface of its own.
#include "core/chart.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/tax.h"
#include "core/text.h"
#include "core/users.h"
#include "core/value.h"
#include "core/version.h"
