// The packages' part of the engine's start-up and of the driver that runs
// after it: the pak manager made and put in the service registry, the "pak"
// and "desc_block" loaders and the standard listeners registered, the
// configured packages mounted (boot, initial, other) and the initial ones
// read ahead through the disk queue; later the boot and initial packages
// loaded by running their load lists.
#pragma once

class apSERVICE_REGISTRY;
class resPATH_CONTEXT;

// The engine start-up step's pak work. Makes the manager when the registry
// holds none, hands it to the disk queue and the loading environment found
// in the registry, lets reads by tag that name no pak search it, and
// registers the loaders and listeners. With
// "Preload.usePaks" on it reads the package list (false when the list is
// malformed: start-up fails), mounts it and asks the disk queue to read
// every initial package once.
bool resPaksEngineInit(apSERVICE_REGISTRY &registry);
// After the start-up list and the log flush: resPakLoad of every boot name,
// then every initial name, each with a fresh services set holding a copy of
// context (the project's default context when null). A failure is logged
// and the next name goes on. Returns how many loaded.
int resLoadStartupPaks(apSERVICE_REGISTRY &registry, const resPATH_CONTEXT *context);
// The initial list alone (a server started beside the game, whose boot
// packages the game has mounted already).
int resLoadInitialPaks(apSERVICE_REGISTRY &registry, const resPATH_CONTEXT *context);
// Teardown: the loaders and the pak search of reads by tag go, the disk
// queue forgets the manager, and every package is unmounted.
void resPaksEngineShutdown(apSERVICE_REGISTRY &registry);
