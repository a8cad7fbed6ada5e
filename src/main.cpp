#include "sequencer/runshow.h"

int main()
{
    return RunShow();
}
