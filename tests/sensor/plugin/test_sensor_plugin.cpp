// A sensor check library as a plug-in provides it, for the plug-in tests.
extern "C" int trevik_sensor_first_test(const unsigned char* frame) { return frame[0] == 0x11; }
extern "C" int trevik_sensor_second_test(const unsigned char*) { return 1; }
