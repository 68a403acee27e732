#include "core/reconcile.h"
