// The start-up choice of the video driver entry and its display output, kept
// in "Video.AdapterId" and "Video.Output"; the driver entry list and the two
// video settings it reads; the debug UI step of the start-up table.
//
// On Linux the entries are the Vulkan adapters and one null driver entry (the
// Direct3D place, over the recording device); the platform's recommendation
// is Vulkan, so the automatic choice is the preferred Vulkan entry and the
// null driver only when there is none.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "drv/source/video/context/vid_gpu.h"

// Entry kinds.
enum : int32_t {
  vidKIND_D3D_9_1 = 0,  // feature level 9.1 or 9.2
  vidKIND_D3D_9_3 = 1,
  vidKIND_D3D_10 = 2,   // feature level 10.0 or 10.1
  vidKIND_D3D = 3,      // any other feature level; the null driver here
  vidKIND_VULKAN = 4,
  vidKIND_AUTO = 5,     // no entry has it: asks for the automatic choice
};

// Vendor preference, lower first.
enum : int32_t {
  vidVENDOR_NVIDIA = 0,  // 0x10DE
  vidVENDOR_AMD = 1,     // 0x1002
  vidVENDOR_INTEL = 2,   // 0x8086
  vidVENDOR_OTHER = 3,
};
int32_t vidVendorPreference(uint32_t pciVendorId);

// The driver list (owned). The enumerating layer fills it: the Direct3D
// places first (here the null driver), then the Vulkan entries.
void vidDriverListSet(dsARRAY<vidDRIVER *> &entries);
void vidDriverListClear();
int32_t vidDriverCount();
vidDRIVER *vidDriverGet(int32_t index);
// The entry of that kind with the lowest vendor preference (the earlier on a
// tie), or -1.
int32_t vidDriverFindByKind(int32_t kind);

/*
 * vidDRIVER_RECOMMENDER: answers the driver kind a machine should use (3 or 4)
 * for the preferred Direct3D-place entry.
 */
class vidDRIVER_RECOMMENDER {
public:
  virtual ~vidDRIVER_RECOMMENDER() = default;
  virtual int32_t RecommendDriverKind(const vidDRIVER *entry) = 0;
};

// The platform's recommender: Vulkan, the default driver on Linux.
class vidDRIVER_RECOMMENDER_VULKAN : public vidDRIVER_RECOMMENDER {
public:
  int32_t RecommendDriverKind(const vidDRIVER *) override { return vidKIND_VULKAN; }
};

// The application installs one for its whole run (null removes it).
void vidSetDriverRecommender(vidDRIVER_RECOMMENDER *recommender);

/*
 * vidSETTINGS: the two video settings the driver choice reads and writes.
 */
struct vidSETTINGS {
  int32_t adapterIndex = 0;  // Video.AdapterId
  int32_t outputIndex = 0;   // Video.Output

  void ReadConfig();
  // Writes the settings into the configuration and saves the "video" key.
  void WriteConfig();
  // 5 without an installed recommender.
  int32_t RecommendDriverKind(const vidDRIVER *entry) const;
};
vidSETTINGS &vidGetSettings();

// Chooses the entry (5: automatically) and its output, writing each changed
// index to the configuration. Null only when the list is empty.
vidDRIVER *gsSelectVideoDriver(int32_t requestedKind);

// The debug UI step of the client's start-up table and its teardown; there
// is no debug UI in this build, so the step always lets start-up go on.
bool gsDbgUiInit(void *application);
void gsDbgUiTerm(void *application);

// Fills the driver list the platform's way: the null driver first (the
// Direct3D place, kind 3, over the recording device), then one Vulkan entry
// per adapter the loader reports. Answers the number of entries. An
// installed enumerator (tools, tests) fills the list in its place.
int32_t vidEnumerateDrivers();
typedef void (*vidDRIVER_ENUMERATOR)(dsARRAY<vidDRIVER *> &entries);
void vidSetDriverEnumerator(vidDRIVER_ENUMERATOR enumerator);
