// The loading environment's tag entries and handler registry.
#include "engine/resources/loading/registry/res_loading_environment.h"

namespace {

resDESCRIPTION_MAKER g_descriptionMaker = nullptr;

}  // namespace

void resSetDescriptionMaker(resDESCRIPTION_MAKER maker) { g_descriptionMaker = maker; }

// ---------------------------------------------------------------------------
// resTAG_ENTRY
// ---------------------------------------------------------------------------

void resTAG_ENTRY::EnumerateNames(const resNAME_VISITOR &visitor) const {
  if (resource) resource->EnumerateNames(visitor);
}

void resTAG_ENTRY::EnumerateTags(const resNAME_VISITOR &visitor) const {
  if (resource) resource->EnumerateTags(visitor);
}

resCOUNTED *resTAG_ENTRY::CreateDescription() const {
  if (!resource || !g_descriptionMaker) return nullptr;
  const char *className = resource->GetClassName();
  return className ? g_descriptionMaker(className) : nullptr;
}

// ---------------------------------------------------------------------------
// resLOADING_ENVIRONMENT
// ---------------------------------------------------------------------------

resLOADING_ENVIRONMENT::~resLOADING_ENVIRONMENT() {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) delete it.Value();
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) delete it.Value();
}

resTAG_ENTRY &resLOADING_ENVIRONMENT::GetEntry(const dsSTRID &tag) {
  if (resTAG_ENTRY **found = entries_.FindValue(tag)) return **found;
  resTAG_ENTRY *entry = new resTAG_ENTRY;
  entries_.FindOrInsertNode(tag, entry);
  entry->tag = tag;
  // The factory's reference becomes the entry's.
  entry->resource = factory_ ? factory_(tag) : nullptr;
  return *entry;
}

resTAG_ENTRY *resLOADING_ENVIRONMENT::FindEntry(const dsSTRID &tag) const {
  resTAG_ENTRY **found = entries_.FindValue(tag);
  return found ? *found : nullptr;
}

void resLOADING_ENVIRONMENT::RegisterHandler(const dsSTRING_REF &kind, resRESOURCE_HANDLER *handler) {
  dsSTRING key(kind);
  if (resRESOURCE_HANDLER **existing = handlers_.FindValue(key)) {
    if (*existing != handler) delete *existing;
    *existing = handler;
    return;
  }
  handlers_.FindOrInsertNode(key, handler);
}

resRESOURCE_HANDLER *resLOADING_ENVIRONMENT::FindHandler(const dsSTRING_REF &kind) const {
  resRESOURCE_HANDLER **found = handlers_.FindValue(dsSTRING(kind));
  return found ? *found : nullptr;
}
