// The video driver choice at start-up, over the driver list and the two video
// settings it keeps in the configuration.
#include "drv/source/video/choice/vid_driver_choice.h"

#include "common/ap/config/ap_cfg_header.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "drv/source/video/context/vid_recording_context.h"
#include "drv/source/video/vulkan/vid_vk_driver.h"
#include "platform/gpu_api/plat_vk.h"

static apCFG_VAR_INT Video_AdapterId("Video.AdapterId", 0);
static apCFG_VAR_INT Video_Output("Video.Output", 0);

int32_t vidVendorPreference(uint32_t pciVendorId) {
  switch (pciVendorId) {
    case 0x10DE: return vidVENDOR_NVIDIA;
    case 0x1002: return vidVENDOR_AMD;
    case 0x8086: return vidVENDOR_INTEL;
    default: return vidVENDOR_OTHER;
  }
}

// ---------------------------------------------------------------------------
// Driver list
// ---------------------------------------------------------------------------

static dsARRAY<vidDRIVER *> &Drivers() {
  static auto *drivers = new dsARRAY<vidDRIVER *>();
  return *drivers;
}

void vidDriverListClear() {
  for (vidDRIVER *d : Drivers()) delete d;
  Drivers().Clear();
}

void vidDriverListSet(dsARRAY<vidDRIVER *> &entries) {
  vidDriverListClear();
  Drivers() = entries;
  entries.Clear();
}

int32_t vidDriverCount() { return Drivers().Length(); }

vidDRIVER *vidDriverGet(int32_t index) {
  return (index >= 0 && index < Drivers().Length()) ? Drivers()[index] : nullptr;
}

int32_t vidDriverFindByKind(int32_t kind) {
  int32_t best = -1;
  for (int32_t i = 0; i < Drivers().Length(); ++i) {
    const vidDRIVER *d = Drivers()[i];
    if (d->kind == kind && (best < 0 || d->vendorPreference < Drivers()[best]->vendorPreference)) best = i;
  }
  return best;
}

bool vidDRIVER::SelectAdapter(int32_t output) {
  if (output == currentOutput) return true;
  if (output < 0 || output >= outputCount) {
    output = 0;
    vidGetSettings().outputIndex = 0;
  }
  currentOutput = output;
  return true;
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

static vidDRIVER_RECOMMENDER *g_recommender = nullptr;

void vidSetDriverRecommender(vidDRIVER_RECOMMENDER *recommender) { g_recommender = recommender; }

vidSETTINGS &vidGetSettings() {
  static vidSETTINGS settings;
  return settings;
}

void vidSETTINGS::ReadConfig() {
  Video_AdapterId.Register();
  Video_Output.Register();
  if (apCONFIG *config = apGetConfig()) {
    Video_AdapterId.SetFromJson(apCfgHasValue(config, "Video.AdapterId") ? apCfgGetValue(config, "Video.AdapterId")
                                                                          : dsJSON::MakeInt(0));
    Video_Output.SetFromJson(apCfgHasValue(config, "Video.Output") ? apCfgGetValue(config, "Video.Output")
                                                                    : dsJSON::MakeInt(0));
  }
  adapterIndex = Video_AdapterId.Get();
  outputIndex = Video_Output.Get();
}

void vidSETTINGS::WriteConfig() {
  apCONFIG *config = apGetOrCreateConfig();
  config->SetInt("Video.AdapterId", adapterIndex);
  config->SetInt("Video.Output", outputIndex);
  apCfgSaveSection(config, "video", false);
}

int32_t vidSETTINGS::RecommendDriverKind(const vidDRIVER *entry) const {
  return g_recommender ? g_recommender->RecommendDriverKind(entry) : vidKIND_AUTO;
}

// ---------------------------------------------------------------------------
// The choice
// ---------------------------------------------------------------------------

vidDRIVER *gsSelectVideoDriver(int32_t requestedKind) {
  vidSETTINGS &settings = vidGetSettings();
  vidDRIVER *entry = vidDriverGet(settings.adapterIndex);

  if (requestedKind != vidKIND_AUTO || !entry) {
    int32_t wanted = requestedKind;
    if (requestedKind == vidKIND_AUTO) {
      wanted = settings.RecommendDriverKind(vidDriverGet(vidDriverFindByKind(vidKIND_D3D)));
      if (vidDriverFindByKind(wanted) < 0) wanted = vidKIND_AUTO;
      if (wanted == vidKIND_AUTO) wanted = vidKIND_D3D;
    }
    int32_t index = vidDriverFindByKind(wanted);
    // A kind no entry has would leave no entry at all: fall back to the
    // platform's order (Vulkan, then the null driver, then the first entry).
    if (index < 0) index = vidDriverFindByKind(vidKIND_VULKAN);
    if (index < 0) index = vidDriverFindByKind(vidKIND_D3D);
    if (index < 0 && vidDriverCount() > 0) index = 0;
    if (index < 0) return nullptr;
    if (index != settings.adapterIndex) {
      settings.adapterIndex = index;
      settings.WriteConfig();
    }
    entry = vidDriverGet(index);
  }

  if (settings.outputIndex < 0 || settings.outputIndex >= entry->outputCount) {
    settings.outputIndex = entry->defaultOutput;
    settings.WriteConfig();
  }
  entry->SelectAdapter(settings.outputIndex);
  return entry;
}

bool gsDbgUiInit(void *) { return true; }
void gsDbgUiTerm(void *) {}

// ---------------------------------------------------------------------------
// Enumeration
// ---------------------------------------------------------------------------

static vidDRIVER_ENUMERATOR g_enumerator = nullptr;

void vidSetDriverEnumerator(vidDRIVER_ENUMERATOR enumerator) { g_enumerator = enumerator; }

int32_t vidEnumerateDrivers() {
  dsARRAY<vidDRIVER *> entries;
  if (g_enumerator) {
    g_enumerator(entries);
    vidDriverListSet(entries);
    return vidDriverCount();
  }
  entries.Add(new vidRECORDING_DRIVER(vidKIND_D3D, vidVENDOR_OTHER, 1, 0));
  platVK_ADAPTER adapters[8];
  char error[256] = "";
  const int32_t count = platVkEnumerateAdapters(adapters, 8, error, sizeof(error));
  if (count == 0) apLOG(apLOG_LEVEL_MESSAGE, "file_logs/vid_init", "No Vulkan driver: %s", error);
  for (int32_t i = 0; i < count && i < 8; ++i) entries.Add(new vidVK_DRIVER(i, adapters[i]));
  vidDriverListSet(entries);
  return vidDriverCount();
}
