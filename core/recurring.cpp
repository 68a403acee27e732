#include "core/recurring.h"
