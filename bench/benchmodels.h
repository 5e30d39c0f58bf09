// Simple models that benchmarks build in code instead of loading them: one
// geometry holding the shapes given (the model takes them over) and a
// material at its defaults, which the benchmark changes through the
// model's GetMaterial() where it needs other values.
#pragma once

#include <initializer_list>

#include "engine/app/simplemodel.h"
#include "engine/core/name.h"
#include "engine/math/vector2.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"

inline FSimpleModel* BenchModel(std::initializer_list<FGeometry::Shape*> shapes) {
    auto* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
    auto* geometry = new (nullptr, FName::NONE, FName::NONE, 0) FGeometry();
    auto* material = new (nullptr, FName::NONE, FName::NONE, 0) FMaterial();
    for (FGeometry::Shape* shape : shapes) {
        geometry->AddShape(shape);
        shape->Release();
    }
    model->SetGeometry(geometry);
    model->SetMaterial(material);
    geometry->Release();
    material->Release();
    return model;
}

// A box of the half sizes given.
inline FSimpleModel* BenchBox(float hx, float hy) {
    auto* box = new FGeometry::RectangleShape();
    box->HalfSize = FVector2(hx, hy);
    return BenchModel({box});
}

// A circle of the radius given.
inline FSimpleModel* BenchCircle(float radius) {
    auto* circle = new FGeometry::CircleShape();
    circle->Radius = radius;
    return BenchModel({circle});
}
