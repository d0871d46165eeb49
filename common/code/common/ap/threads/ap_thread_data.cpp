// The calling thread's platform variables.
#include "common/ap/threads/ap_thread.h"

constinit thread_local apTHREAD_DATA t_apThreadData = {0, -1};
