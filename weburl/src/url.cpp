#include "weburl/url.h"
