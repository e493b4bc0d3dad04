#include "dialogs/Optsunit.h"
