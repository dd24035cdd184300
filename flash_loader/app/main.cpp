/*
 * Builds the application object, runs InitInstance once and exits with 0.
 */
#include "app/loader_app.h"

int main(int argc, char** argv) {
    CLoaderApp theApp(argc, argv);
    theApp.InitInstance();
    return 0;
}
