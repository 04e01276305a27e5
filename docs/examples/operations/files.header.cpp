#pragma once
float area(float, float);



