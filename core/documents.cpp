#include "core/documents.h"
