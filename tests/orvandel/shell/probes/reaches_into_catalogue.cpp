// A shell file that reaches into a feature: the build must refuse it.
#include "catalogue/prod_file.h"
