// chainrun: see chainrun.h.
#include <iostream>

#include "chain/steps/steps.h"
#include "chainrun.h"

// Registers the built steps and passes the arguments after the program name to chainrun::Main,
// returning its status.
int main(int argc, char** argv)
{
    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    return chainrun::Main(std::vector<std::string>(argv + 1, argv + argc), registry, std::cout, std::cerr);
}
