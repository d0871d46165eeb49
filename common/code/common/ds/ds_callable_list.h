// Callback lists: a dsARRAY of dsCALLABLE records called one after the other.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"

// Calls every callable of the list with the argument, first to last; empty
// records are skipped. The list is walked as it was when the call began: a
// callable that adds or removes records changes what the next invocation
// calls, never the running one (adding could move the records, the running
// one among them, while it runs).
template <typename A>
void dsFunctionArrayInvoke(const dsARRAY<dsCALLABLE<void(A)>> &list, A argument) {
  if (list.IsEmpty()) return;
  const dsARRAY<dsCALLABLE<void(A)>> snapshot(list);
  for (const dsCALLABLE<void(A)> &callable : snapshot)
    if (!callable.IsEmpty()) callable(argument);
}
