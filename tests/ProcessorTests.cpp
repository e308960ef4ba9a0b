#include "PluginProcessor.h"
#include <gtest/gtest.h>
TEST (Smoke, Name)
{
    OSKELDAudioProcessor p;
    EXPECT_EQ (p.getName(), "Quillmoth Analog Flanger");
}
