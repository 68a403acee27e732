#include "core/efris.h"
