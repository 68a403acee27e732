#include "core/erase.h"
