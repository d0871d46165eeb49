// The description-holder interface: script objects made from a description
// (the spline hosts, the KvlDesc host) keep that description through it, so
// the binding layer can attach one without knowing the host's class.
#pragma once

class dsDESC;
class kvlOBJECT;

class kvlDESC_HOLDER {
public:
  // Stores desc by counted reference: takes over the caller's reference
  // (the caller must not release it) and releases the one held before.
  // Null detaches.
  virtual void AttachDescRef(dsDESC *desc) = 0;

protected:
  ~kvlDESC_HOLDER() = default;
};

// The holder among the native part of a live object, null when its host
// keeps no description.
kvlDESC_HOLDER *kvlDescHolderOf(kvlOBJECT *object);
