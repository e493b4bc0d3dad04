#include "dialogs/Connunit.h"
