#include "core/stock.h"
