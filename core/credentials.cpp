#include "core/credentials.h"
