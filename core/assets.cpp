#include "core/assets.h"
