#include "core/demo.h"
