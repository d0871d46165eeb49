// Start-up of the loading plans: the runner of a package's load command list
// and the preload of description blocks, installed into the pak loaders.
// The engine's start-up step engineInit calls this (resPaksEngineInit does,
// after it registers the "pak" and "desc_block" loaders).
#pragma once

void resLoadPlansStartup();
void resLoadPlansShutdown();
