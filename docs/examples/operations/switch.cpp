// Runs exactly one of start, stop or unknown, since each case ends in its own break.
void dispatch(int32_t v1) {
  switch (v1) {
  case 1: {
    start();
    break;
  }
  case -1: {
    stop();
    break;
  }
  default: {
    unknown();
    break;
  }
  }
  return;
}

